#pragma once
// The GTK side of the close guard: the page is asked through the web view, the wait is a GLib
// timeout.

#include <webkit2/webkit2.h>

#include <functional>

#include "host/close_guard.hpp"
#include "host/grants.hpp"

namespace tvrl::desktop::gtk {

// `view` and `origins` must outlive the window the guard is lent; only the app's own pages are
// asked.
CloseGuard::Window page_close_window(WebKitWebView* view, const desktop::AppOrigins& origins,
                                     std::function<void()> close);

}  // namespace tvrl::desktop::gtk
