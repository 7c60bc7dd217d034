#pragma once
// The scripts injected at document start into every page load of the window, in this order:
// the bridge (window.tvrl.invoke), the dialog script, the link script.

#include <string>
#include <string_view>
#include <vector>

namespace tvrl::desktop {

// The name of the script message handler the page-side bridge posts to.
inline constexpr std::string_view kMessageHandler = "tvrl";

// The bridge script carrying this run's token.
std::string bridge_script(std::string_view token);
// alert → `plugin:dialog|message`; confirm → the native modal OK/Cancel of the host.
std::string_view dialog_script();
// New-window http/https/mailto/tel links → `plugin:opener|open_url`.
std::string_view link_script();

std::vector<std::string> page_scripts(std::string_view token);

}  // namespace tvrl::desktop
