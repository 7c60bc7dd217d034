#include "lib/assets.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tvrl::desktop {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return out;
}

std::optional<std::string> inflate_file(const EmbeddedFile& file) {
    std::string out(file.size, '\0');
    auto size = static_cast<uLongf>(file.size);
    if (file.size == 0) return out;
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                              reinterpret_cast<const Bytef*>(file.compressed.data()),
                              static_cast<uLong>(file.compressed.size()));
    if (rc != Z_OK || size != file.size) return std::nullopt;
    return out;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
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
        {"ico", "image/x-icon"},
        {"json", "application/json"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ttf", "font/ttf"},
        {"txt", "text/plain"},
    }};
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    const std::string extension = lower(name.substr(dot + 1));
    for (const auto& [known, type] : kTypes) {
        if (extension == known) return type;
    }
    return "application/octet-stream";
}

const EmbeddedFile* AssetTable::find(std::string_view path) const {
    const auto it = std::find_if(files_.begin(), files_.end(),
                                 [&](const EmbeddedFile& file) { return file.path == path; });
    return it == files_.end() ? nullptr : &*it;
}

std::optional<Asset> AssetTable::serve(std::string_view path) const {
    const EmbeddedFile* file = path.empty() || path == "/" ? nullptr : find(path);
    if (file == nullptr) file = find(kStartPage);
    if (file == nullptr) return std::nullopt;
    auto bytes = inflate_file(*file);
    if (!bytes) return std::nullopt;
    return Asset{std::string(file->path), std::string(content_type_for(file->path)),
                 std::move(*bytes)};
}

std::vector<std::string_view> AssetTable::paths() const {
    std::vector<std::string_view> out;
    out.reserve(files_.size());
    for (const auto& file : files_) out.push_back(file.path);
    return out;
}

}  // namespace tvrl::desktop
