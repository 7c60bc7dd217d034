/*
 * Recognises uploaded pictures by their leading bytes and turns them into JPEGs, square PNG
 * thumbnails or paint on a cairo context. The three producing functions start with decode(), which
 * bounds the size and applies the embedded orientation, so they work on upright pixels. They then
 * scale or crop, and encode() writes the result unless it is painted. Bytes that cannot be decoded
 * give an empty result or false, not an exception. Library objects are held by owning pointers, so
 * early returns release them.
 */
#include "images.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace tvrl::demo {
namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
// Owns one reference. Wrap only what a library call hands over to its caller; a borrowed pointer
// would be released twice.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

constexpr int kLargestSide = 2048;

// The length test comes first because substr() throws when the offset lies past the end; short or
// empty input simply does not match.
bool starts_with(std::string_view bytes, std::size_t offset, std::string_view magic) {
    return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
}

// Keeps the decoded picture within kLargestSide on its longer side, before any pixel is stored.
void bound_size(GdkPixbufLoader* loader, int width, int height, gpointer) {
    // Runs during decoding, once the header has given the dimensions. 4096x3072 gets scale 0.5 and
    // is decoded as 2048x1536. For 4096x1 the height would truncate to 0, so each side is kept at
    // 1 or more.
    const int longest = std::max(width, height);
    if (longest <= kLargestSide) return;
    const double scale = static_cast<double>(kLargestSide) / longest;
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale)),
                               std::max(1, static_cast<int>(height * scale)));
}

}  // namespace

std::optional<std::string> image_type(std::string_view bytes) {
    if (starts_with(bytes, 0, "\xFF\xD8\xFF")) return "jpeg";
    if (starts_with(bytes, 0, "\x89PNG\r\n\x1A\n")) return "png";
    if (starts_with(bytes, 0, "GIF87a") || starts_with(bytes, 0, "GIF89a")) return "gif";
    // Bytes 4 to 7 hold the RIFF chunk's length, which varies, so they are skipped.
    if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) return "webp";
    for (std::string_view brand : {"heic", "heix", "mif1", "msf1"}) {
        // The file starts with a box length, so "ftyp" is looked for at 4 and the major brand at
        // 8. All four brands are reported as "heic"; compatible brands further on are not read.
        if (starts_with(bytes, 4, "ftyp") && starts_with(bytes, 8, brand)) return "heic";
    }
    return std::nullopt;
}

namespace {

// The picture decoded and turned upright; null when the bytes cannot be decoded.
GObjectPtr<GdkPixbuf> decode(std::string_view bytes) {
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    // Must be connected before the first write, since the signal fires while the bytes are being
    // read.
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(bound_size), nullptr);
    GError* raw_error = nullptr;
    const bool read = gdk_pixbuf_loader_write(
        loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &raw_error);
    std::unique_ptr<GError, GErrorFree> error(raw_error);
    // GLib expects the error slot to be null on entry, and the first error already has its owner.
    raw_error = nullptr;
    // close() must run in any case to release the loader's state; its verdict counts only when
    // the bytes were read.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), &raw_error);
    std::unique_ptr<GError, GErrorFree> close_error(raw_error);
    if (!read || !closed) return nullptr;

    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
    if (decoded == nullptr) return nullptr;
    // The result carries a reference of its own, so it survives the loader, which is released on
    // return. Turning by a quarter swaps the sides: callers must take width and height from this
    // picture.
    return GObjectPtr<GdkPixbuf>(gdk_pixbuf_apply_embedded_orientation(decoded));
}

// Takes at most one option. The library reads key and value pairs up to a null key, so passing
// null for both means no options.
std::optional<std::string> encode(GdkPixbuf* picture, const char* type, const char* option_key,
                                  const char* option_value) {
    gchar* buffer = nullptr;
    gsize length = 0;
    GError* raw_error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(picture, &buffer, &length, type, &raw_error, option_key,
                                   option_value, nullptr)) {
        std::unique_ptr<GError, GErrorFree> save_error(raw_error);
        return std::nullopt;
    }
    // The buffer belongs to GLib: it is copied by length, as image data may contain zero bytes,
    // and then released with g_free().
    std::string out(buffer, length);
    g_free(buffer);
    return out;
}

// JPEG has no transparency: a transparent picture is laid on white first.
GObjectPtr<GdkPixbuf> opaque(GdkPixbuf* picture) {
    const int width = gdk_pixbuf_get_width(picture), height = gdk_pixbuf_get_height(picture);
    // Copies even an opaque picture, so the caller owns a separate result in both cases.
    if (!gdk_pixbuf_get_has_alpha(picture)) return GObjectPtr<GdkPixbuf>(gdk_pixbuf_copy(picture));
    // The call blends over a checkerboard; giving both squares the same white makes the background
    // plain. The size does not change, so nearest-pixel sampling loses nothing.
    return GObjectPtr<GdkPixbuf>(gdk_pixbuf_composite_color_simple(
        picture, width, height, GDK_INTERP_NEAREST, 255, 8, 0xFFFFFFu, 0xFFFFFFu));
}

}  // namespace

std::optional<std::string> fitted_jpeg(std::string_view bytes, int max_side) {
    auto upright = decode(bytes);
    if (!upright) return std::nullopt;
    const int width = gdk_pixbuf_get_width(upright.get());
    const int height = gdk_pixbuf_get_height(upright.get());
    // The cap of 1.0 means a picture is never enlarged. With max_side 400, 1600x800 gets 0.25 and
    // becomes 400x200, while 300x200 keeps its size.
    const double scale = std::min(1.0, static_cast<double>(max_side) / std::max(width, height));
    GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(
        upright.get(), std::max(1, static_cast<int>(width * scale)),
        std::max(1, static_cast<int>(height * scale)), GDK_INTERP_BILINEAR));
    if (!scaled) return std::nullopt;
    // Flattening follows scaling, so it has fewer pixels to blend.
    auto flat = opaque(scaled.get());
    if (!flat) return std::nullopt;
    return encode(flat.get(), "jpeg", "quality", "85");
}

// Fills the rectangle completely, keeping proportions and cutting off what sticks out. Each
// failure returns before the first drawing call, so false means that `cr` is untouched.
bool paint_cover(cairo_t* cr, std::string_view bytes, double x, double y, double width,
                 double height) {
    auto upright = decode(bytes);
    if (!upright) return false;
    // Guarantees four bytes per pixel, which the copy loop's step relies on. FALSE means that no
    // colour is made transparent.
    GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(upright.get(), FALSE, 0, 0, 0));
    if (!rgba) return false;
    const int w = gdk_pixbuf_get_width(rgba.get()), h = gdk_pixbuf_get_height(rgba.get());
    const int stride = gdk_pixbuf_get_rowstride(rgba.get());
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
    // Cairo wants premultiplied native-endian ARGB; gdk-pixbuf gives straight RGBA bytes.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
    // On failure cairo returns a surface in an error state, not null, so the status has to be
    // asked for.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
    cairo_surface_flush(surface.get());
    unsigned char* target = cairo_image_surface_get_data(surface.get());
    const int target_stride = cairo_image_surface_get_stride(surface.get());
    for (int row = 0; row < h; ++row) {
        // Rows may be padded, and the two libraries pad differently, so each side advances by its
        // own stride.
        const guchar* in = pixels + static_cast<std::ptrdiff_t>(row) * stride;
        auto* out = reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(row) *
                                                                  target_stride);
        for (int col = 0; col < w; ++col, in += 4) {
            const std::uint32_t a = in[3];
            // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100.
            // The result cannot exceed alpha, as premultiplied colour requires.
            const auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            out[col] = (a << 24) | (premultiply(in[0]) << 16) | (premultiply(in[1]) << 8) |
                       premultiply(in[2]);
        }
    }
    // Tells cairo that the pixels changed behind its back; it pairs with the flush before the
    // direct writes.
    cairo_surface_mark_dirty(surface.get());

    // The larger ratio covers both sides. A 400x400 picture in a 200x100 area gets 0.5, is drawn
    // 200x200 and shifted up by 50, and the clip removes 50 at the top and bottom.
    const double scale = std::max(width / w, height / h);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, height);
    // Clipping precedes the translation and scaling because the rectangle is in the caller's
    // coordinates. The restore at the end undoes all three.
    cairo_clip(cr);
    cairo_translate(cr, x + (width - w * scale) / 2, y + (height - h * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, surface.get(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return true;
}

std::optional<std::string> square_thumbnail_png(std::string_view bytes, int size) {
    auto upright = decode(bytes);
    if (!upright) return std::nullopt;
    const int width = gdk_pixbuf_get_width(upright.get());
    const int height = gdk_pixbuf_get_height(upright.get());
    const int side = std::min(width, height);
    // The crop shares the pixels of `upright` without copying. 300x200 gives a 200 square starting
    // at x = 50; when the surplus is odd, the extra column or row is lost at the right or bottom.
    GObjectPtr<GdkPixbuf> square(gdk_pixbuf_new_subpixbuf(upright.get(), (width - side) / 2,
                                                          (height - side) / 2, side, side));
    GObjectPtr<GdkPixbuf> scaled(
        gdk_pixbuf_scale_simple(square.get(), size, size, GDK_INTERP_BILINEAR));
    if (!scaled) return std::nullopt;
    // PNG stores transparency, so no white background is laid under the picture.
    return encode(scaled.get(), "png", nullptr, nullptr);
}

}  // namespace tvrl::demo
