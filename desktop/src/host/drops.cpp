/*
 * Turns a drop on the window into read grants and a script for the page. A URI list is split into
 * lines, and a line has to pass the scheme, host, decoding, length and UTF-8 checks to yield a
 * path; one that fails is left out without spoiling the others. Both entry points meet in one step
 * that records the grants before it returns the script, so they are in place by the time the page
 * hears of the paths.
 */
#include "host/drops.hpp"

#include <cctype>
#include <cmath>

#include "api/text.hpp"
#include "host/reply.hpp"

namespace tvrl::desktop {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Works on bytes, not characters: "%D0" gives 13 * 16 + 0 = 208, one byte of a longer UTF-8
// sequence, so validity can only be judged once the whole path is decoded. One malformed or
// cut-off escape rejects the whole text.
std::optional<std::string> percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex_digit(text[i + 1]);
        const int low = hex_digit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        const auto byte = static_cast<char>(high * 16 + low);
        // An escaped NUL would cut the path short; an escaped "/" would make a name a folder.
        if (byte == '\0' || byte == '/') return std::nullopt;
        out += byte;
        i += 2;
    }
    return out;
}

std::optional<std::string> local_path(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        // std::tolower is undefined for negative values, which a plain char may hold, hence the
        // cast to unsigned char first.
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(uri[i]))) != scheme[i])
            return std::nullopt;
    }
    std::string_view rest = uri.substr(scheme.size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest = rest.substr(slash);
    // A query or fragment is no part of a file's name.
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    auto path = percent_decoded(rest);
    // The page gets the paths as JSON text, which holds UTF-8 only.
    if (!path || path->size() > kMaxDroppedPathBytes || api::to_valid_utf8(*path) != *path) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

std::vector<std::string> local_paths(std::string_view uri_list) {
    std::vector<std::string> paths;
    if (uri_list.size() > kMaxUriListBytes) return paths;
    // The limit counts accepted paths, so comments and refused URIs do not use it up.
    while (!uri_list.empty() && paths.size() < kMaxDroppedFiles) {
        const auto end = uri_list.find('\n');
        std::string_view line = uri_list.substr(0, end);
        uri_list = end == std::string_view::npos ? std::string_view{} : uri_list.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        if (auto path = local_path(line)) paths.push_back(std::move(*path));
    }
    return paths;
}

std::optional<std::string> DropReceiver::receive(std::string_view uri_list, double x, double y) {
    return receive_paths(local_paths(uri_list), x, y);
}

std::optional<std::string> DropReceiver::receive_paths(std::vector<std::string> paths, double x,
                                                       double y) {
    // JSON has no NaN or infinity, so such a coordinate becomes 0.
    Drop drop{std::move(paths), std::isfinite(x) ? x : 0, std::isfinite(y) ? y : 0};
    if (drop.paths.empty()) return std::nullopt;
    files_->chosen_to_read(Json(drop.paths));
    return drop_script(drop);
}

// The replace handler keeps invalid UTF-8 from making dump throw, which matters for paths given
// straight to receive_paths, since they skip the check in local_path.
std::string drop_script(const Drop& drop) {
    const Json detail{{"paths", drop.paths}, {"x", drop.x}, {"y", drop.y}};
    // ASCII-only JSON: a path can carry no character that would end the script's string early.
    return "window.dispatchEvent(new CustomEvent(\"tvrl-drop\", {detail: " +
           detail.dump(-1, ' ', true, Json::error_handler_t::replace) + "}));";
}

}  // namespace tvrl::desktop
