#pragma once
// The scripts injected at document start into every page load of the window, in this order:
// the bridge (window.tvrl.invoke), the dialog script, the link script.

#include <string>
#include <string_view>
#include <vector>

#include "host/grants.hpp"

namespace tvrl::desktop {

// The name of the script message handler the page-side bridge posts to.
inline constexpr std::string_view kMessageHandler = "tvrl";

// The bridge script carrying this run's token.
std::string bridge_script(std::string_view token);
// What the host runs in the page to hand it a reply frame where the channel has no way back of
// its own (WebKit's message handler).
std::string reply_script(std::string_view frame);
// `script` made to act only in the top frame of the app's own pages, for a web view that injects
// its scripts into every document (WebView2); WebKit filters by origin and frame itself.
std::string for_app_pages_only(std::string_view script, const AppOrigins& origins);
// alert → `plugin:dialog|message`; confirm → the native modal OK/Cancel of the host.
std::string_view dialog_script();
// New-window http/https/mailto/tel links → `plugin:opener|open_url`.
std::string_view link_script();

std::vector<std::string> page_scripts(std::string_view token);

}  // namespace tvrl::desktop
