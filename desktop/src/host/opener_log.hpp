#pragma once
// Test builds only: opener calls (and notifications) written to a file as JSON lines
// ({"operation","target"}) instead of starting a browser or a file viewer, so end-to-end tests can
// see what would have opened.

#include <string>
#include <string_view>

#include "host/notification.hpp"
#include "host/reply.hpp"

namespace tvrl::desktop {

// Appends one line to the UTF-8 named `log_file`.
Outcome record_opener_call(const std::string& log_file, std::string_view operation,
                           const std::string& target);

// The same for desktop notifications ({"title","body","route"}), instead of showing them.
Outcome record_notification(const std::string& log_file, const Notification& notification);

}  // namespace tvrl::desktop
