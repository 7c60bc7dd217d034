#pragma once
// The asset table: the embedded interface files, served from memory with a content type by
// extension (api::content_type_for). Any path that is not in the table gets the start page.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/result.hpp"
#include "host/embedded_files.hpp"

namespace tvrl::desktop {

inline constexpr std::string_view kStartPage = "/index.html";

struct Asset {
    std::string path;  // the table's key that answered, kStartPage for unknown paths
    std::string content_type;
    std::string bytes;
};

class AssetTable {
  public:
    explicit AssetTable(std::span<const EmbeddedFile> files) : files_(files) {}

    // The file for a requested path ("" and "/" included); a failure only when the table itself
    // is broken (no start page, or data that does not decompress).
    api::Result<Asset, std::string> serve(std::string_view path) const;
    std::vector<std::string_view> paths() const;

  private:
    const EmbeddedFile* find(std::string_view path) const;
    std::span<const EmbeddedFile> files_;
};

}  // namespace tvrl::desktop
