#pragma once
// For the benchmarks (bench/): when TVRL_READY_FD names an open file descriptor, the page reports
// the moments the login form and the dashboard first become usable, and the host writes each as
// one line ("login", "dashboard") to that descriptor. Without the variable nothing is installed,
// so a normal start pays one getenv.

#include <webkit2/webkit2.h>

namespace tvrl::desktop::gtk {

void install_ready_signal(WebKitUserContentManager* content);

}  // namespace tvrl::desktop::gtk
