#include "host/notification.hpp"

#include <glib.h>

namespace tvrl::shell {

namespace {

constexpr std::size_t kRouteLimit = 64;

bool is_lower_letter(char c) {
    return c >= 'a' && c <= 'z';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Valid UTF-8 in (the bridge parses the call's JSON strictly), plain text out.
std::string plain_text(const std::string& text, std::size_t limit, bool keep_line_breaks) {
    std::string out;
    std::size_t characters = 0;
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end; p = g_utf8_next_char(p)) {
        if (characters == limit) {
            out += "…";
            break;
        }
        const gunichar c = g_utf8_get_char(p);
        if (c == '\n' && keep_line_breaks) {
            out += '\n';
        } else if (g_unichar_iscntrl(c) || c == 0x2028 || c == 0x2029) {
            out += ' ';
        } else {
            out.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
        }
        ++characters;
    }
    return out;
}

}  // namespace

bool is_notification_route(std::string_view route) {
    if (route.empty() || route.size() > kRouteLimit) return false;
    std::size_t i = 0;
    while (i < route.size() && is_lower_letter(route[i])) ++i;
    if (i == 0) return false;
    if (i == route.size()) return true;
    if (route[i] != '/' || ++i == route.size() || route[i] == '0') return false;
    for (; i < route.size(); ++i) {
        if (!is_digit(route[i])) return false;
    }
    return route.size() - route.find('/') - 1 <= 9;  // fits the page's record numbers
}

Notification decode_notification(const Arguments& args) {
    auto route = args.string("route");
    if (!is_notification_route(route)) args.fail("«route» должен быть разделом программы");
    auto title = plain_text(args.string("title"), kNotificationTitleLimit, false);
    if (title.empty()) args.fail("«title» не должен быть пустым");
    return {std::move(title), plain_text(args.string("body"), kNotificationBodyLimit, true),
            std::move(route)};
}

}  // namespace tvrl::shell
