/*
 * Answers a WebKit scheme request with a file from the asset table. The file's bytes pass without
 * a further copy from the asset through a GBytes and a memory stream into the response, and a
 * lookup that yields nothing ends the request with an error.
 */
#include "platform/gtk/asset_scheme.hpp"

#include <memory>
#include <string>
#include <utility>

#include "platform/gtk/gobject_ptr.hpp"

namespace tvrl::desktop::gtk {

void serve_asset(WebKitURISchemeRequest* request, const desktop::AssetTable& assets) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = assets.serve(path != nullptr ? path : "");
    if (!asset) {
        const GErrorPtr error(
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, asset.error().c_str()));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    auto owned = std::make_unique<std::string>(std::move(asset.value().bytes));
    // Length and pointer are read before release() gives the string away below.
    const std::size_t length = owned->size();
    const void* data = owned->data();
    // The bytes stay in the string until WebKit has read them; GLib frees both together.
    GBytes* bytes = g_bytes_new_with_free_func(
        data, length, [](gpointer p) { delete static_cast<std::string*>(p); }, owned.release());
    const auto size = static_cast<gint64>(length);
    const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    // The stream holds its own reference, so the string lives until the stream lets go of it.
    g_bytes_unref(bytes);
    const GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_content_type(response.get(), asset.value().content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace tvrl::desktop::gtk
