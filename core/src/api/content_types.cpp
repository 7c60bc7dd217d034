/*
 * Finds a content type from a path's text alone, without opening the file: the path is cut to its
 * file name, then to a lower-cased extension, which is compared with a fixed table.
 */
#include "api/content_types.hpp"

#include <array>
#include <string>
#include <utility>

namespace tvrl::api {

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
        {"html", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"webp", "image/webp"},
        {"gif", "image/gif"},
        {"heic", "image/heic"},
        {"ico", "image/x-icon"},
        {"pdf", "application/pdf"},
        {"json", "application/json"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ttf", "font/ttf"},
        {"txt", "text/plain"},
    }};
    const auto slash = path.rfind('/');
    // Dropping the directories first keeps their dots out: "v1.2/readme" yields "readme", not
    // "2/readme".
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // A name without a dot is its own extension: a file called "png" is a PNG picture.
    const auto dot = name.rfind('.');
    // A name ending in a dot gives an empty extension, which matches no entry.
    std::string extension(dot == std::string_view::npos ? name : name.substr(dot + 1));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const auto& [known, type] : kTypes) {
        // The view points at a string literal, so it outlives the call.
        if (extension == known) return type;
    }
    return "application/octet-stream";
}

}  // namespace tvrl::api
