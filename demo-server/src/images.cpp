#include "images.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <memory>

namespace tvrl::demo {
namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

constexpr int kLargestSide = 2048;

bool starts_with(std::string_view bytes, std::size_t offset, std::string_view magic) {
    return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
}

// Keeps the decoded picture within kLargestSide on its longer side, before any pixel is stored.
void bound_size(GdkPixbufLoader* loader, int width, int height, gpointer) {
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
    if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) return "webp";
    for (std::string_view brand : {"heic", "heix", "mif1", "msf1"}) {
        if (starts_with(bytes, 4, "ftyp") && starts_with(bytes, 8, brand)) return "heic";
    }
    return std::nullopt;
}

std::optional<std::string> square_thumbnail_png(std::string_view bytes, int size) {
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(bound_size), nullptr);
    GError* raw_error = nullptr;
    const bool read =
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                bytes.size(), &raw_error);
    std::unique_ptr<GError, GErrorFree> error(raw_error);
    raw_error = nullptr;
    // close() must run in any case to release the loader's state; its verdict counts only when
    // the bytes were read.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), &raw_error);
    std::unique_ptr<GError, GErrorFree> close_error(raw_error);
    if (!read || !closed) return std::nullopt;

    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
    if (decoded == nullptr) return std::nullopt;
    GObjectPtr<GdkPixbuf> upright(gdk_pixbuf_apply_embedded_orientation(decoded));
    const int width = gdk_pixbuf_get_width(upright.get());
    const int height = gdk_pixbuf_get_height(upright.get());
    const int side = std::min(width, height);
    GObjectPtr<GdkPixbuf> square(
        gdk_pixbuf_new_subpixbuf(upright.get(), (width - side) / 2, (height - side) / 2, side, side));
    GObjectPtr<GdkPixbuf> scaled(
        gdk_pixbuf_scale_simple(square.get(), size, size, GDK_INTERP_BILINEAR));
    if (!scaled) return std::nullopt;

    gchar* buffer = nullptr;
    gsize length = 0;
    if (!gdk_pixbuf_save_to_buffer(scaled.get(), &buffer, &length, "png", &raw_error, nullptr)) {
        std::unique_ptr<GError, GErrorFree> save_error(raw_error);
        return std::nullopt;
    }
    std::string png(buffer, length);
    g_free(buffer);
    return png;
}

}  // namespace tvrl::demo
