#include "host/grants.hpp"

#include <algorithm>

#include "api/glib_ptr.hpp"

namespace tvrl::desktop {

const std::vector<std::string_view>& granted_operations() {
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
    };
    return kGranted;
}

bool is_granted(std::string_view operation) {
    const auto& granted = granted_operations();
    return std::find(granted.begin(), granted.end(), operation) != granted.end();
}

bool is_openable_url(std::string_view url) {
    const std::string text(url);
    // g_uri_peek_scheme lower-cases and rejects anything that is not a valid scheme.
    const char* scheme = g_uri_peek_scheme(text.c_str());
    if (scheme == nullptr || text.find('\0') != std::string::npos) return false;
    const std::string_view name(scheme);
    return name == "http" || name == "https" || name == "mailto" || name == "tel";
}

std::string origin_of(std::string_view url) {
    const std::string text(url);
    const GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!uri || g_uri_get_host(uri.get()) == nullptr || *g_uri_get_host(uri.get()) == '\0')
        return {};
    const GCharPtr scheme(g_ascii_strdown(g_uri_get_scheme(uri.get()), -1));
    const GCharPtr host(g_ascii_strdown(g_uri_get_host(uri.get()), -1));
    std::string origin = std::string(scheme.get()) + "://" + host.get();
    if (const int port = g_uri_get_port(uri.get()); port != -1)
        origin += ":" + std::to_string(port);
    return origin;
}

bool AppOrigins::contains(std::string_view url) const {
    const std::string origin = origin_of(url);
    return !origin.empty() && std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

}  // namespace tvrl::desktop
