/*
 * Looks up an embedded interface file by path, inflates it with zlib on each request and returns
 * it with its content type. Nothing is cached, so every served asset owns its bytes.
 */
#include "host/assets.hpp"

#include <zlib.h>

#include <algorithm>
#include <utility>

#include "api/content_types.hpp"

namespace tvrl::desktop {

namespace {

constexpr std::string_view kBrokenTable = "встроенные файлы интерфейса повреждены";

api::Result<std::string, std::string> inflate_file(const EmbeddedFile& file) {
    std::string out(file.size, '\0');
    // In and out value: zlib reads it as the room in the buffer and writes back how many bytes it
    // produced.
    auto size = static_cast<uLongf>(file.size);
    if (file.size == 0) return out;
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                              reinterpret_cast<const Bytef*>(file.compressed.data()),
                              static_cast<uLong>(file.compressed.size()));
    // Data longer than the declared size fails inside zlib; shorter data succeeds there and is
    // caught by the size comparison.
    if (rc != Z_OK || size != file.size) return api::failure(std::string(kBrokenTable));
    return out;
}

}  // namespace

const EmbeddedFile* AssetTable::find(std::string_view path) const {
    const auto it = std::find_if(files_.begin(), files_.end(),
                                 [&](const EmbeddedFile& file) { return file.path == path; });
    return it == files_.end() ? nullptr : &*it;
}

api::Result<Asset, std::string> AssetTable::serve(std::string_view path) const {
    const EmbeddedFile* file = path.empty() || path == "/" ? nullptr : find(path);
    if (file == nullptr) file = find(kStartPage);
    if (file == nullptr) return api::failure(std::string(kBrokenTable));
    auto bytes = inflate_file(*file);
    if (!bytes) return api::failure(std::move(bytes).error());
    // Both fields come from the file found, not the request: an unknown "/settings" is answered as
    // "/index.html" with that file's type.
    return Asset{std::string(file->path), std::string(api::content_type_for(file->path)),
                 std::move(bytes).value()};
}

// The views point into the embedded table, not into copies.
std::vector<std::string_view> AssetTable::paths() const {
    std::vector<std::string_view> out;
    out.reserve(files_.size());
    for (const auto& file : files_) out.push_back(file.path);
    return out;
}

}  // namespace tvrl::desktop
