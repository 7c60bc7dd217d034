/*
 * Puts a script to the app's page and turns its result into true, false or nothing. The callback
 * travels on the heap through WebKit's asynchronous evaluation and is called from the completion
 * handler. The close guard receives this question, a one-shot timer and the caller's close
 * function bundled as its window.
 */
#include "platform/gtk/page_close.hpp"

#include <memory>
#include <string>
#include <utility>

#include "platform/gtk/gobject_ptr.hpp"

namespace tvrl::desktop::gtk {

namespace {

using Answer = std::function<void(std::optional<bool>)>;

void on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
    // Takes ownership back from the raw pointer, so both branches below free the callback.
    const std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
    GError* raw_error = nullptr;
    const GObjectPtr<JSCValue> value(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
    const GErrorPtr error(raw_error);
    // No conversion is tried: false answers false, while 0, undefined or a thrown exception
    // answers nothing.
    if (value && jsc_value_is_boolean(value.get())) {
        (*answer)(jsc_value_to_boolean(value.get()) != FALSE);
    } else {
        (*answer)(std::nullopt);
    }
}

}  // namespace

void ask_app_page(WebKitWebView* view, const desktop::AppOrigins& origins, std::string_view script,
                  Answer answer) {
    const char* page = webkit_web_view_get_uri(view);
    // Here the answer arrives before this function returns, so callers must cope with both
    // immediate and later calls.
    if (page == nullptr || !origins.contains(page)) return answer(std::nullopt);
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, on_evaluated,
                                        new Answer(std::move(answer)));
}

void call_after(std::chrono::milliseconds delay, std::function<void()> task) {
    using Task = std::function<void()>;
    // The last lambda frees the task once GLib drops the source, after its single run.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
            (*static_cast<Task*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

CloseGuard::Window page_close_window(WebKitWebView* view, const desktop::AppOrigins& origins,
                                     std::function<void()> close) {
    return {
        .ask_page =
            [view, &origins](Answer answer) {
                ask_app_page(view, origins, kCloseRequestScript, answer);
            },
        .after = call_after,
        .close = std::move(close),
    };
}

}  // namespace tvrl::desktop::gtk
