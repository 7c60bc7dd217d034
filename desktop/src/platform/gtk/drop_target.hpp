#pragma once
// File drops on the web view. WebKit keeps showing the page its drag events while files are
// dragged over it (so a drop target can light up), but a drop that carries a uri-list is taken
// here: the dropped local files are granted and the page is told where they landed. WebKit never
// performs such a drop, so the view is never navigated to a dropped file; a drop of plain text
// stays WebKit's (it lands in the text field under it).

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "host/drops.hpp"
#include "host/grants.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace tvrl::desktop::gtk {

class DropTarget {
  public:
    // `view` and `origins` must outlive the target.
    DropTarget(WebKitWebView* view, const desktop::AppOrigins& origins,
               std::shared_ptr<desktop::FileGrants> files);
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

    // A drop of `uri_list` at (x, y) of the view; test builds also inject drops through here.
    void deliver(std::string_view uri_list, double x, double y);

  private:
    static void on_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                        guint, guint, gpointer self);
    static gboolean on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                            gpointer self);

    WebKitWebView* view_;
    const desktop::AppOrigins& origins_;
    desktop::DropReceiver receiver_;
    GObjectPtr<GdkDragContext> drag_;  // the drag whose uri-list `uris_` holds
    std::string uris_;
};

}  // namespace tvrl::desktop::gtk
