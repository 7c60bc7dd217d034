// The floor the client's start-up and memory are measured against: the least a WebKitGTK program
// does to show the login form. One window of the client's size, one web view, the static page
// served from memory under the same custom scheme by the same asset table, and the same readiness
// signal. No IPC, no page scripts, no API client.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/assets.hpp"
#include "platform/gtk/asset_scheme.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/ready_signal.hpp"

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const tvrl::desktop::AssetTable assets(tvrl::desktop::embedded_files());

    using tvrl::desktop::gtk::GObjectPtr;
    const GObjectPtr<WebKitWebContext> context(webkit_web_context_new());
    webkit_web_context_register_uri_scheme(
        context.get(), "tvrl",
        [](WebKitURISchemeRequest* request, gpointer table) {
            tvrl::desktop::gtk::serve_asset(request,
                                            *static_cast<const tvrl::desktop::AssetTable*>(table));
        },
        const_cast<tvrl::desktop::AssetTable*>(&assets), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, "tvrl");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tvrl");

    const GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    tvrl::desktop::gtk::install_ready_signal(content.get());
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                              "user-content-manager", content.get(), nullptr));

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "TVRL bench");
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "tvrl://app/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
