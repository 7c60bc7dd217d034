#pragma once
// Native dialogs, the opener and main-thread hand-off with GTK 3 and GIO.

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "host/notification.hpp"

#include "host/dialog_answers.hpp"
#include "host/platform.hpp"

namespace tvrl::desktop::gtk {

// The application action a notification's click activates, with the route as its string target.
inline constexpr const char* kOpenRouteAction = "open-route";

class GtkPlatform final : public Platform {
  public:
    // `opener_log`: when set (test builds), opener calls are appended to this file as JSON lines
    // instead of starting the browser or a file viewer. `dialog_answers`: when set (test builds),
    // the open and save dialogs take their answers from this file (DialogAnswers) instead.
    // `notification_log`: when set (test builds), notifications are appended to this file as
    // JSON lines instead of going to the notification server.
    GtkPlatform(std::string opener_log, const std::string& dialog_answers,
                std::string notification_log)
        : opener_log_(std::move(opener_log)), notification_log_(std::move(notification_log)) {
        if (!dialog_answers.empty()) dialog_answers_.emplace(dialog_answers);
    }

    void set_parent(GtkWindow* parent) { parent_ = parent; }
    // Notifications are sent on behalf of the application (its id names them to the server).
    void set_application(GApplication* application) { application_ = application; }

    void open_dialog(const OpenDialogOptions& options, Completion done) override;
    void save_dialog(const SaveDialogOptions& options, Completion done) override;
    void message(const std::string& text, Completion done) override;
    Outcome open_url(const std::string& url) override;
    Outcome open_path(const std::string& path) override;
    Outcome notify(const Notification& notification) override;
    MainThreadPost main_thread_post() override;

    // The native modal OK/Cancel; `answer` gets true only for OK.
    void confirm(const std::string& text, std::function<void(bool)> answer);

  private:
    Outcome launch(std::string_view operation, const std::string& uri, const std::string& target);
    GtkWindow* parent_ = nullptr;
    GApplication* application_ = nullptr;
    std::string opener_log_;
    std::string notification_log_;
    std::optional<DialogAnswers> dialog_answers_;
};

}  // namespace tvrl::desktop::gtk
