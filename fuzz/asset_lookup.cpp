// The web view's requests for the embedded interface: any path gets a file of the table (the
// start page for unknown ones), never something outside it.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "api/content_types.hpp"
#include "check.hpp"
#include "host/assets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tvrl::desktop::AssetTable table(tvrl::desktop::embedded_files());
    static const auto known = table.paths();
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const auto asset = table.serve(path);
    FUZZ_CHECK(asset.ok());
    FUZZ_CHECK(std::find(known.begin(), known.end(), asset.value().path) != known.end());
    FUZZ_CHECK(!asset.value().content_type.empty());
    FUZZ_CHECK(!tvrl::api::content_type_for(path).empty());
    return 0;
}
