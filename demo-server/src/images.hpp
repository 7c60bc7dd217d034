#pragma once

#include <cairo.h>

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

// The picture upright, scaled down to fit max_side × max_side (never enlarged), as JPEG on a white
// ground; nothing when the bytes cannot be decoded.
std::optional<std::string> fitted_jpeg(std::string_view bytes, int max_side);

// Paints the picture over the rectangle, centred and cut to fill it; false when the bytes cannot
// be decoded.
bool paint_cover(cairo_t* cr, std::string_view bytes, double x, double y, double width,
                 double height);

}  // namespace tvrl::demo
