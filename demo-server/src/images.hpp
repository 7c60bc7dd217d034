#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvrl::demo {

// What an uploaded picture is, judged by its bytes (never by its name): "jpeg", "png", "gif",
// "webp" or "heic"; nothing for anything else.
std::optional<std::string> image_type(std::string_view bytes);

// The picture cut to its centred square and scaled to size × size, as PNG; nothing when the
// bytes cannot be decoded. Very large pictures are scaled down while they are read, so a small
// file that claims huge dimensions cannot exhaust memory.
std::optional<std::string> square_thumbnail_png(std::string_view bytes, int size);

}  // namespace tvrl::demo
