#pragma once
// A desktop notification the page asks for: plain texts and the route its click opens. The page
// is not trusted with the notification server's markup nor with where a click leads.

#include <optional>
#include <string>
#include <string_view>

#include "host/arguments.hpp"
#include "host/grants.hpp"

namespace tvrl::desktop {

struct Notification {
    std::string title;  // plain text, at most kNotificationTitleLimit characters
    std::string body;   // plain text, at most kNotificationBodyLimit characters
    std::string route;  // an app route, see is_notification_route
};

inline constexpr std::size_t kNotificationTitleLimit = 120;
inline constexpr std::size_t kNotificationBodyLimit = 400;

// "section" or "section/<record id>": lower-case letters and a positive number, nothing that
// could be read as a script, a path or another origin. Checked again when a click comes back,
// since any program of the session can activate the application's actions.
bool is_notification_route(std::string_view route);

// A notification's click came back with `route`: the script that hands it to the page (the
// `tvrl-open-route` window event), or nothing when the route is not one or the window does not
// show the app's own page (`page_url`); the window comes forward either way.
std::optional<std::string> open_route_script(const AppOrigins& origins, std::string_view page_url,
                                             std::string_view route);

// Texts keep at most their limit in characters (cut on a character boundary, "…" marks the
// cut); control characters become spaces, except line breaks in the body.
Notification decode_notification(const Arguments& args);

}  // namespace tvrl::desktop
