#include "platform/gtk/drop_target.hpp"

namespace tvrl::desktop::gtk {
namespace {

constexpr std::string_view kUriList = "text/uri-list";

bool offers_uri_list(GdkDragContext* context) {
    for (GList* target = gdk_drag_context_list_targets(context); target != nullptr;
         target = target->next) {
        const GCharPtr name(gdk_atom_name(GDK_POINTER_TO_ATOM(target->data)));
        if (name != nullptr && std::string_view(name.get()) == kUriList) return true;
    }
    return false;
}

}  // namespace

DropTarget::DropTarget(WebKitWebView* view, const desktop::AppOrigins& origins,
                       std::shared_ptr<desktop::FileGrants> files)
    : view_(view), origins_(origins), receiver_(std::move(files)) {
    // Connected before WebKit's own class handlers run: the data is only looked at, the drop is
    // taken over.
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_data), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drop), this);
}

// WebKit asks for the dragged data as soon as the pointer enters, to show the page its drag
// events; the uri-list is kept for the drop of the same drag.
void DropTarget::on_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                         guint, guint, gpointer self) {
    auto* target = static_cast<DropTarget*>(self);
    const GCharPtr type(gdk_atom_name(gtk_selection_data_get_target(data)));
    if (type == nullptr || std::string_view(type.get()) != kUriList) return;
    const gint length = gtk_selection_data_get_length(data);
    const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
    target->drag_.reset(GDK_DRAG_CONTEXT(g_object_ref(context)));
    target->uris_ = length > 0 && bytes != nullptr
                        ? std::string(bytes, static_cast<std::size_t>(length))
                        : std::string();
}

gboolean DropTarget::on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                             gpointer self) {
    // Text dragged from another program or within the page is WebKit's to drop (into a text
    // field); only what names files or addresses is taken, so the view never opens it.
    if (!offers_uri_list(context)) return FALSE;
    auto* target = static_cast<DropTarget*>(self);
    std::string uris = target->drag_.get() == context ? std::move(target->uris_) : std::string();
    target->drag_.reset();
    target->uris_.clear();
    gtk_drag_finish(context, !uris.empty(), FALSE, time);
    if (!uris.empty()) target->deliver(uris, x, y);
    return TRUE;  // WebKit's own drop (which would load the file in the view) never runs
}

void DropTarget::deliver(std::string_view uri_list, double x, double y) {
    // Only the app's own page gets files; anything else the view might show gets nothing.
    const char* page = webkit_web_view_get_uri(view_);
    if (page == nullptr || !origins_.contains(page)) return;
    const auto script = receiver_.receive(uri_list, x, y);
    if (!script) return;
    webkit_web_view_evaluate_javascript(view_, script->c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

}  // namespace tvrl::desktop::gtk
