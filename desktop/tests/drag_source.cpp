// A stand-in for a file manager in the end-to-end tests: a small window at a given point of the
// screen from which the given files can be dragged, as text/uri-list, the way a file manager
// offers them. The test moves the real pointer (xdotool) from it onto the client's window.
//
// Usage: tvrl-drag-source X Y URI...      files, as text/uri-list
//        tvrl-drag-source X Y --text TEXT  a piece of text, as another program's selection
// Prints "ready" once the window is on the screen, then, when the drag is over, "failed N" (a
// GtkDragResult) if the drop was not taken, and "end"; then it exits.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

constexpr int kSize = 96;

struct Offer {
    const char* text = nullptr;  // or
    std::vector<gchar*> uris;    // null-terminated, as gtk_selection_data_set_uris wants them
};

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void on_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer offer) {
    auto* what = static_cast<Offer*>(offer);
    if (what->text != nullptr)
        gtk_selection_data_set_text(data, what->text, -1);
    else
        gtk_selection_data_set_uris(data, what->uris.data());
}

gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer) {
    char line[32];
    std::snprintf(line, sizeof line, "failed %d", static_cast<int>(result));
    say(line);
    return FALSE;
}

void on_end(GtkWidget*, GdkDragContext*, gpointer) {
    say("end");
    gtk_main_quit();
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
    say("ready");
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: tvrl-drag-source X Y (URI... | --text TEXT)\n");
        return 2;
    }
    Offer offer;
    if (std::string_view(argv[3]) == "--text" && argc == 5) {
        offer.text = argv[4];
    } else {
        for (int i = 3; i < argc; ++i) offer.uris.push_back(argv[i]);
        offer.uris.push_back(nullptr);
    }

    // A popup window: no window manager places or decorates it, so it is exactly where asked,
    // above the client's window.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    gtk_window_set_default_size(GTK_WINDOW(window), kSize, kSize);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("Файлы"));

    gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
    if (offer.text != nullptr)
        gtk_drag_source_add_text_targets(box);
    else
        gtk_drag_source_add_uri_targets(box);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_get), &offer);
    g_signal_connect(box, "drag-failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(box, "drag-end", G_CALLBACK(on_end), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
