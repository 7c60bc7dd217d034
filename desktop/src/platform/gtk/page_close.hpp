#pragma once
// The GTK side of the window's questions to its page (the close guard's, the recycler's): the
// page is asked through the web view, the wait is a GLib timeout.

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "host/close_guard.hpp"
#include "host/grants.hpp"

namespace tvrl::desktop::gtk {

// Runs `script` in the view's page when it is one of the app's own and hands over its boolean
// value; nothing when it could not run or gave no boolean.
void ask_app_page(WebKitWebView* view, const desktop::AppOrigins& origins, std::string_view script,
                  std::function<void(std::optional<bool>)> answer);

// Calls `task` once, `delay` from now, on the main loop.
void call_after(std::chrono::milliseconds delay, std::function<void()> task);

// `view` and `origins` must outlive the window the guard is lent; only the app's own pages are
// asked.
CloseGuard::Window page_close_window(WebKitWebView* view, const desktop::AppOrigins& origins,
                                     std::function<void()> close);

}  // namespace tvrl::desktop::gtk
