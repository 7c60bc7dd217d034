/*
 * Finds embedded files by exact path and hands them out decompressed. serve looks the path up with
 * find, falls back to the start page, and inflates a fresh copy on each call, so the table keeps
 * only the compressed bytes.
 */
#include "lib/assets.hpp"

#include <zlib.h>

#include <algorithm>
#include <utility>

#include "api/content_types.hpp"

namespace tvrl::desktop {

namespace {

std::optional<std::string> inflate_file(const EmbeddedFile& file) {
    std::string out(file.size, '\0');
    auto size = static_cast<uLongf>(file.size);
    if (file.size == 0) return out;
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                              reinterpret_cast<const Bytef*>(file.compressed.data()),
                              static_cast<uLong>(file.compressed.size()));
    // uncompress overwrites size with the number of bytes it produced, so a stream that ends short
    // of the recorded size is refused too.
    if (rc != Z_OK || size != file.size) return std::nullopt;
    return out;
}

}  // namespace

const EmbeddedFile* AssetTable::find(std::string_view path) const {
    const auto it = std::find_if(files_.begin(), files_.end(),
                                 [&](const EmbeddedFile& file) { return file.path == path; });
    return it == files_.end() ? nullptr : &*it;
}

std::optional<Asset> AssetTable::serve(std::string_view path) const {
    const EmbeddedFile* file = path.empty() || path == "/" ? nullptr : find(path);
    // An unknown path also gets the start page, and the Asset then carries that page's own path
    // and content type.
    if (file == nullptr) file = find(kStartPage);
    if (file == nullptr) return std::nullopt;
    auto bytes = inflate_file(*file);
    if (!bytes) return std::nullopt;
    return Asset{std::string(file->path), std::string(api::content_type_for(file->path)),
                 std::move(*bytes)};
}

std::vector<std::string_view> AssetTable::paths() const {
    std::vector<std::string_view> out;
    out.reserve(files_.size());
    for (const auto& file : files_) out.push_back(file.path);
    return out;
}

}  // namespace tvrl::desktop
