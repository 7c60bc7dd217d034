#include "host/grants.hpp"

#include <algorithm>
#include <charconv>

namespace tvrl::desktop {

namespace {

constexpr bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
// ASCII only and independent of the locale, unlike std::tolower, so schemes and hosts compare the
// same on every system.
constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// The URL's scheme, lower-cased: a letter, then letters, digits, "+", "-" or ".", before the
// first ":". Empty when the text does not begin with one (a relative path, a leading space).
std::string scheme_of(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(url.front())) return {};
    const auto name = url.substr(0, colon);
    const bool valid = std::all_of(name.begin(), name.end(), [](char c) {
        return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
    });
    return valid ? lowered(name) : std::string();
}

// A host as a URL may write it: a name or address of unreserved characters, percent escapes and
// sub-delimiters, or a bracketed IPv6 literal. Anything else makes the URL unparsable.
bool is_host(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        // At least one character must stand between the brackets, so "[]" fails with its size of
        // 2. Only the kind of characters is checked, not the grammar of an IPv6 address.
        return host.size() > 2 && host.back() == ']' &&
               std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
                   return is_digit(c) || is_alpha(c) || c == ':' || c == '.';
               });
    }
    return std::all_of(host.begin(), host.end(), [](char c) {
        return is_alpha(c) || is_digit(c) ||
               std::string_view("-._~%!$&'()*+,;=").find(c) != std::string_view::npos;
    });
}

}  // namespace

const std::vector<std::string_view>& granted_operations() {
    // Built on the first call and kept for the whole run; the views point at string literals, so
    // they stay valid as long.
    static const std::vector<std::string_view> kGranted{
        "auth_status",
        "login",
        "logout",
        "api_request",
        "api_upload",
        "api_download",
        "plugin:dialog|open",
        "plugin:dialog|save",
        "plugin:dialog|message",
        "plugin:opener|open_url",
        "plugin:opener|open_path",
        "plugin:notification|notify",
        "plugin:window|close",
    };
    return kGranted;
}

bool is_granted(std::string_view operation) {
    const auto& granted = granted_operations();
    return std::find(granted.begin(), granted.end(), operation) != granted.end();
}

bool is_openable_url(std::string_view url) {
    if (url.find('\0') != std::string_view::npos) return false;
    const std::string name = scheme_of(url);
    return name == "http" || name == "https" || name == "mailto" || name == "tel";
}

std::string origin_of(std::string_view url) {
    const std::string scheme = scheme_of(url);
    if (scheme.empty() || url.find('\0') != std::string_view::npos) return {};
    // Lower-casing keeps the length, so the scheme's size plus 1 skips the URL's own scheme and
    // its ":".
    auto rest = url.substr(scheme.size() + 1);
    if (!rest.starts_with("//")) return {};
    rest.remove_prefix(2);
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    // The port follows the last ":" that is not inside an IPv6 literal.
    const auto bracket = authority.rfind(']');
    // In "[::1]:8080" the last ":" is at 5, after the "]" at 4, and starts the port. In "[::1]" it
    // is at 2, inside the literal, so there is no port.
    auto colon = authority.rfind(':');
    if (bracket != std::string_view::npos && colon != std::string_view::npos && colon < bracket)
        colon = std::string_view::npos;
    const auto host = authority.substr(0, colon);
    if (!is_host(host)) return {};
    std::string origin = scheme + "://" + lowered(host);
    if (colon != std::string_view::npos && colon + 1 < authority.size()) {
        const auto digits = authority.substr(colon + 1);
        unsigned port = 0;
        // The number must take up all of the text: "80a" stops early and "+80" does not parse, so
        // both URLs have no origin.
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (error != std::errc() || end != digits.data() + digits.size() || port > 65535) return {};
        origin += ":" + std::to_string(port);
    }
    return origin;
}

// Only the URL is normalised, not the stored origins: these must already be lower-case, with no
// trailing slash, or they will not match.
bool AppOrigins::contains(std::string_view url) const {
    const std::string origin = origin_of(url);
    return !origin.empty() && std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

}  // namespace tvrl::desktop
