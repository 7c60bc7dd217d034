/*
 * Provides desktop services through GTK and GIO: file choosers, message and question boxes,
 * opening addresses and files, notifications, and work posted to the main thread. A dialog call
 * returns once the dialog is shown, and the answer comes later through a callback kept in a state
 * object that the signal handler owns. Opening and notifying return an Outcome directly. Preset
 * dialog answers or a log path, when configured, take the place of the real chooser, launch or
 * notification.
 */
#include "platform/gtk/gtk_platform.hpp"

#include <memory>
#include <utility>

#include "host/opener_log.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace tvrl::desktop::gtk {

namespace {

constexpr auto kModal =
    static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);

struct DialogState {
    Completion done;
    bool multiple = false;
};

// "jpg" → "*.[jJ][pP][gG]": GTK 3 file filters match case-sensitively.
std::string pattern_for(const std::string& extension) {
    if (extension == "*") return "*";
    std::string pattern = "*.";
    for (const char c : extension) {
        const auto lower = static_cast<char>(g_ascii_tolower(c));
        const auto upper = static_cast<char>(g_ascii_toupper(c));
        // Digits, punctuation and the bytes of non-ASCII letters have no ASCII case pair and are
        // copied as they are, so "mp3" gives "*.[mM][pP]3". Glob characters are bracketed to match
        // literally: "?" becomes "[?]".
        if (lower == upper) {
            pattern += c == '[' || c == ']' || c == '*' || c == '?' ? std::string("[") + c + "]"
                                                                    : std::string(1, c);
        } else {
            pattern += std::string("[") + lower + upper + "]";
        }
    }
    return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& filter : filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const auto& extension : filter.extensions) {
            if (!extension.empty())
                gtk_file_filter_add_pattern(gtk_filter, pattern_for(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
    }
}

// Multiple selection gives an array even for one file; single selection gives a string, or null
// when the chooser has no local file name to offer.
Json chosen_paths(GtkFileChooser* chooser, bool multiple) {
    if (!multiple) {
        const GCharPtr name(gtk_file_chooser_get_filename(chooser));
        return name ? Json(name.get()) : Json(nullptr);
    }
    Json paths = Json::array();
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = names; item != nullptr; item = item->next) {
        paths.push_back(static_cast<const char*>(item->data));
    }
    g_slist_free_full(names, g_free);
    return paths;
}

void on_chooser_response(GtkNativeDialog* dialog, gint response, DialogState* state) {
    Json result = response == GTK_RESPONSE_ACCEPT
                      ? chosen_paths(GTK_FILE_CHOOSER(dialog), state->multiple)
                      : Json(nullptr);
    // Moved out first, because the unref can delete state. The callback then runs with no use of
    // the dialog or state left, so it is free to open another dialog.
    auto done = std::move(state->done);
    g_object_unref(dialog);  // the reference taken at creation; frees `state` with the handler
    done(std::move(result));
}

void show_chooser(GtkFileChooserNative* chooser, std::unique_ptr<DialogState> state) {
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // From here the handler owns the state, and it is deleted when the handler is disconnected or
    // the chooser is destroyed.
    connect_owned(chooser, "response", on_chooser_response, std::move(state));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

void GtkPlatform::open_dialog(const OpenDialogOptions& options, Completion done) {
    // With preset answers the callback runs before this call returns, whereas a real chooser
    // answers later from the main loop.
    if (dialog_answers_) return done(dialog_answers_->next(options.multiple));
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        "Выбор файла", parent_, GTK_FILE_CHOOSER_ACTION_OPEN, "_Открыть", "_Отмена");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
    add_filters(GTK_FILE_CHOOSER(chooser), options.filters);
    show_chooser(chooser,
                 std::make_unique<DialogState>(DialogState{std::move(done), options.multiple}));
}

void GtkPlatform::save_dialog(const SaveDialogOptions& options, Completion done) {
    if (dialog_answers_) return done(dialog_answers_->next(false));
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        "Сохранение файла", parent_, GTK_FILE_CHOOSER_ACTION_SAVE, "_Сохранить", "_Отмена");
    GtkFileChooser* file_chooser = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(file_chooser, TRUE);
    add_filters(file_chooser, options.filters);
    if (options.default_path && !options.default_path->empty()) {
        const GCharPtr folder(g_path_get_dirname(options.default_path->c_str()));
        const GCharPtr name(g_path_get_basename(options.default_path->c_str()));
        // Only an existing absolute folder is applied. "/home/u/a.txt" in an existing folder sets
        // "/home/u" and the name "a.txt"; a bare "a.txt" has the folder ".", so just the name is
        // suggested.
        if (g_path_is_absolute(folder.get()) && g_file_test(folder.get(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(file_chooser, folder.get());
        }
        gtk_file_chooser_set_current_name(file_chooser, name.get());
    }
    show_chooser(chooser, std::make_unique<DialogState>(DialogState{std::move(done), false}));
}

// The text goes in as an argument of "%s", so a percent sign in it is shown and not read as a
// format. The callback gets null however the box is closed.
void GtkPlatform::message(const std::string& text, Completion done) {
    GtkWidget* box = gtk_message_dialog_new(parent_, kModal, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                            text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), "TVRL");
    connect_owned(
        box, "response",
        +[](GtkDialog* dialog, gint, DialogState* state) {
            // Destroying the dialog disconnects the handler and can delete state, so the callback
            // is taken out beforehand.
            auto finish = std::move(state->done);
            gtk_widget_destroy(GTK_WIDGET(dialog));
            finish(Json(nullptr));
        },
        std::make_unique<DialogState>(DialogState{std::move(done), false}));
    gtk_widget_show(box);
}

void GtkPlatform::confirm(const std::string& text, std::function<void(bool)> answer) {
    struct ConfirmState {
        std::function<void(bool)> answer;
    };
    GtkWidget* box = gtk_message_dialog_new(parent_, kModal, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                            "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), "TVRL");
    gtk_dialog_add_buttons(GTK_DIALOG(box), "_Отмена", GTK_RESPONSE_CANCEL, "_ОК", GTK_RESPONSE_OK,
                           nullptr);
    // Pressing Enter answers OK unless another button has the focus.
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    connect_owned(
        box, "response",
        +[](GtkDialog* dialog, gint response, ConfirmState* state) {
            // As in message, the callback has to leave state before the dialog is destroyed. Only
            // the OK button yields true; Cancel, Escape and closing the window all yield false.
            auto finish = std::move(state->answer);
            gtk_widget_destroy(GTK_WIDGET(dialog));
            finish(response == GTK_RESPONSE_OK);
        },
        std::make_unique<ConfirmState>(ConfirmState{std::move(answer)}));
    gtk_widget_show(box);
}

// uri is what the system opens, while target is the form named in the log and in the error text.
// With a log path set, the call is recorded and nothing is launched.
Outcome GtkPlatform::launch(std::string_view operation, const std::string& uri,
                            const std::string& target) {
    if (!opener_log_.empty()) return record_opener_call(opener_log_, operation, target);
    GError* raw_error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw_error)) return api::Done{};
    // Takes ownership of the GError, which GLib leaves to the caller to free.
    const GErrorPtr error(raw_error);
    return api::failure("не удалось открыть «" + target +
                        "»: " + (error ? error->message : "нет подходящего приложения"));
}

Outcome GtkPlatform::open_url(const std::string& url) {
    return launch("open_url", url, url);
}

Outcome GtkPlatform::open_path(const std::string& path) {
    const GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    const GCharPtr uri(g_file_get_uri(file.get()));
    return launch("open_path", uri.get(), path);
}

Outcome GtkPlatform::notify(const Notification& notification) {
    // Checked before the application, so recording works even when no application is set.
    if (!notification_log_.empty()) return record_notification(notification_log_, notification);
    if (application_ == nullptr) return api::failure("уведомления недоступны: окно ещё не открыто");
    const GObjectPtr<GNotification> shown(g_notification_new(notification.title.c_str()));
    // Notification servers read the body as markup; the texts are plain, so they are escaped.
    const GCharPtr body(g_markup_escape_text(notification.body.c_str(), -1));
    g_notification_set_body(shown.get(), body.get());
    // The "app." prefix makes GLib look the action up on the application and not on a window, so
    // clicking the notification activates it with the route as its string parameter.
    const std::string action = std::string("app.") + kOpenRouteAction;
    g_notification_set_default_action_and_target(shown.get(), action.c_str(), "s",
                                                 notification.route.c_str());
    // One notification per route: a repeat replaces the one still shown.
    g_application_send_notification(application_, notification.route.c_str(), shown.get());
    return api::Done{};
}

// The returned function captures nothing from the platform, so it can be kept and called from
// other threads independently of this object.
MainThreadPost GtkPlatform::main_thread_post() {
    return [](std::function<void()> task) {
        auto owned = std::make_unique<std::function<void()>>(std::move(task));
        // The null context is the global default one. A call from the thread that already owns it
        // runs the task at once, before the post returns; from another thread the task is queued.
        // The task runs once, and the last callback then deletes its heap copy.
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            owned.release(),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    };
}

}  // namespace tvrl::desktop::gtk
