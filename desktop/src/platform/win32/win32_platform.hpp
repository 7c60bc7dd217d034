#pragma once
// Native dialogs, the opener and main-thread hand-off on Windows: IFileOpenDialog and
// IFileSaveDialog, MessageBoxW, ShellExecuteW, and a message-only window that runs posted tasks
// on the thread that made the platform (the window's thread, with its message loop). Text is UTF-8
// here as everywhere in the host; api/utf16 converts it at each Windows call.

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/dialog_answers.hpp"
#include "host/platform.hpp"

namespace tvrl::desktop::win32 {

// A dialog's file types as Windows writes them: a name and "*.jpg;*.png".
struct FileTypeSpec {
    std::wstring name;
    std::wstring patterns;
};
std::vector<FileTypeSpec> file_type_specs(const std::vector<FileFilter>& filters);

// A text as a notification balloon's field holds it: at most `capacity` UTF-16 units with the
// terminating null, cut between characters with "…" marking the cut.
std::wstring balloon_text(std::string_view text, std::size_t capacity);

// The message the notification-area icon sends its owner window (lParam: NIN_BALLOONUSERCLICK
// when a balloon is clicked).
inline constexpr UINT kNotifyIconMessage = WM_APP + 2;

class Win32Platform final : public Platform {
  public:
    // As GtkPlatform: `opener_log`, `dialog_answers` and `notification_log` are the test builds'
    // settings (empty otherwise). Must be made on the thread that runs the message loop.
    Win32Platform(std::string opener_log, const std::string& dialog_answers,
                  std::string notification_log = {});
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    // The window dialogs belong to and the notification icon reports to.
    void set_owner(HWND owner) { owner_ = owner; }

    void open_dialog(const OpenDialogOptions& options, Completion done) override;
    void save_dialog(const SaveDialogOptions& options, Completion done) override;
    void message(const std::string& text, Completion done) override;
    Outcome open_url(const std::string& url) override;
    Outcome open_path(const std::string& path) override;
    Outcome notify(const Notification& notification) override;
    MainThreadPost main_thread_post() override;

    // The route of the last notification shown, once, when its balloon was clicked.
    std::optional<std::string> take_clicked_route() { return std::exchange(shown_route_, {}); }

    // The native modal OK/Cancel; true only for OK. With `dialog_answers` set, both boxes are
    // answered without being shown: the message box at once, the confirmation from the queue.
    bool confirm(const std::string& text);

  private:
    Outcome launch(std::string_view operation, const std::wstring& what, const std::string& target);
    HWND owner_ = nullptr;
    HWND tasks_ = nullptr;  // message-only window that runs posted tasks
    std::string opener_log_;
    std::string notification_log_;
    std::optional<DialogAnswers> dialog_answers_;
    bool icon_shown_ = false;  // the notification-area icon, added with the first notification
    std::optional<std::string> shown_route_;
};

}  // namespace tvrl::desktop::win32
