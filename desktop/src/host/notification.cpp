#include "host/notification.hpp"

#include <algorithm>

namespace tvrl::desktop {

namespace {

constexpr std::size_t kRouteLimit = 64;

bool is_lower_letter(char c) {
    return c >= 'a' && c <= 'z';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the UTF-8 sequence that starts with `lead`.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// C0 and C1 controls and the line and paragraph separators, each a break or a trick in a
// notification server's layout; decoded from the sequence's first two bytes.
bool is_control(std::string_view sequence) {
    const auto first = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) return first < 0x20 || first == 0x7F;
    const auto second = static_cast<unsigned char>(sequence[1]);
    if (sequence.size() == 2) return first == 0xC2 && second < 0xA0;  // U+0080..U+009F
    return sequence.size() == 3 && first == 0xE2 && second == 0x80 &&
           (static_cast<unsigned char>(sequence[2]) & 0xFE) == 0xA8;  // U+2028, U+2029
}

// Valid UTF-8 in (the bridge parses the call's JSON strictly), plain text out.
std::string plain_text(const std::string& text, std::size_t limit, bool keep_line_breaks) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (characters == limit) {
            out += "…";
            break;
        }
        const auto length =
            std::min(sequence_length(static_cast<unsigned char>(text[at])), text.size() - at);
        const std::string_view sequence(text.data() + at, length);
        if (sequence == "\n" && keep_line_breaks) {
            out += '\n';
        } else if (is_control(sequence)) {
            out += ' ';
        } else {
            out += sequence;
        }
        at += length;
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

std::optional<std::string> open_route_script(const AppOrigins& origins, std::string_view page_url,
                                             std::string_view route) {
    if (!is_notification_route(route) || !origins.contains(page_url)) return std::nullopt;
    return "window.dispatchEvent(new CustomEvent('tvrl-open-route', {detail: \"" +
           std::string(route) + "\"}))";
}

}  // namespace tvrl::desktop
