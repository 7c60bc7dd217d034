/*
 * Sorts a navigation by origin; the app's own and blank pages come first, so a clicked link to
 * them stays in the window.
 */
#include "host/navigation.hpp"

#include <string>

namespace tvrl::desktop {

namespace {

bool is_blank_page(std::string_view url) {
    return url == "about:blank" || url == "about:srcdoc";
}

bool is_web_url(std::string_view url) {
    const std::string origin = origin_of(url);
    return origin.starts_with("http://") || origin.starts_with("https://");
}

}  // namespace

Navigation decide_navigation(const AppOrigins& origins, std::string_view url, bool clicked_link) {
    if (origins.contains(url) || is_blank_page(url)) return Navigation::Allow;
    if (clicked_link && is_web_url(url)) return Navigation::OpenInBrowser;
    return Navigation::Refuse;
}

}  // namespace tvrl::desktop
