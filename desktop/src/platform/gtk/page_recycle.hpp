#pragma once
// The GTK side of the recycler: the user's last input to the web view, the web process's resident
// memory (read from /proc), the page asked through the view, and the web process ended and the
// page loaded again on its route.

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>

#include "host/grants.hpp"
#include "host/recycle.hpp"

namespace tvrl::desktop::gtk {

// When the user last pressed a key, clicked, scrolled or moved the pointer over the view.
class InputClock {
  public:
    explicit InputClock(WebKitWebView* view);
    std::chrono::milliseconds idle() const;

  private:
    static gboolean on_event(GtkWidget*, GdkEvent* event, gpointer self);
    gint64 last_ = 0;  // g_get_monotonic_time, µs
};

// `host_facts`: the idle time and the bridge's calls; the web process's memory is added here.
// `view` and `origins` must outlive the recycler the window is lent to.
Recycler::Window page_recycle_window(WebKitWebView* view, const desktop::AppOrigins& origins,
                                     std::function<RecycleFacts()> host_facts);

}  // namespace tvrl::desktop::gtk
