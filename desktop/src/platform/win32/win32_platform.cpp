/*
 * Shows Windows' dialogs, message boxes and notification balloons, opens links and files through
 * the shell, and runs tasks from other threads on the platform's own thread. Dialogs and boxes are
 * modal: their methods return only after the user has answered, with the completion already
 * called. Prepared dialog answers and the two log settings replace the real user interface where
 * they are set. The owner window is shared by dialogs, shell calls and the balloon icon, and
 * notify fails without it unless notifications go to a log. A posted task travels as a raw pointer
 * in a window message, and whoever takes that message out of the queue must delete it.
 */
#include "platform/win32/win32_platform.hpp"

#include <shellapi.h>
#include <shobjidl.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "api/utf16.hpp"
#include "host/opener_log.hpp"
#include "platform/win32/com.hpp"

namespace tvrl::desktop::win32 {

namespace {

using Task = std::function<void()>;
constexpr UINT kRunTask = WM_APP + 1;
constexpr wchar_t kTaskWindowClass[] = L"TvrlMainThreadTasks";

LRESULT CALLBACK task_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kRunTask) {
        // Takes back the pointer main_thread_post released, so the task is freed after it has run,
        // even if it throws. Modal dialogs dispatch messages too, so a task can run while one is
        // open.
        const std::unique_ptr<Task> task(reinterpret_cast<Task*>(lparam));
        (*task)();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND make_task_window() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = task_window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kTaskWindowClass;
    RegisterClassExW(&window_class);  // fails harmlessly when a second platform registers again
    // HWND_MESSAGE makes a window that is never shown and gets no broadcasts. A null result is
    // tolerated: the destructor and main_thread_post both check for it.
    return CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           window_class.hInstance, nullptr);
}

std::optional<std::string> file_system_path(IShellItem* item) {
    CoTaskString name;
    // Some shell items have no file-system path; they give nothing instead of an error.
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, name.put())) || name.get() == nullptr)
        return std::nullopt;
    return name.utf8();
}

void set_file_types(IFileDialog* dialog, const std::vector<FileFilter>& filters) {
    const auto specs = file_type_specs(filters);
    if (specs.empty()) return;
    std::vector<COMDLG_FILTERSPEC> table;
    // The table only points at the strings in `specs`, which must stay alive and unchanged until
    // SetFileTypes returns.
    for (const auto& spec : specs) table.push_back({spec.name.c_str(), spec.patterns.c_str()});
    dialog->SetFileTypes(static_cast<UINT>(table.size()), table.data());
}

Reply dialog_failure(HRESULT result) {
    // Closing the dialog without a choice is a successful null reply, not an error. Other codes
    // are printed in decimal: 0x80070005 reads 2147942405.
    if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return Json(nullptr);
    return api::failure("не удалось показать диалог выбора файла (ошибка " +
                        std::to_string(static_cast<unsigned long>(result)) + ")");
}

// COM for the calling thread, for as long as one dialog is shown; the window's thread normally
// has it already, which leaves its apartment as it was.
struct ComScope {
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ~ComScope() {
        // S_FALSE, meaning COM was already set up on this thread, also counts as success and needs
        // its matching CoUninitialize. A failure, such as a thread already in another apartment
        // type, must not be balanced.
        if (SUCCEEDED(result)) CoUninitialize();
    }
};

// Creates the dialog with file-system paths only, these options added, the title and file types.
template <class Dialog>
HRESULT make_dialog(ComPtr<Dialog>& dialog, const CLSID& kind, FILEOPENDIALOGOPTIONS options,
                    const wchar_t* title, const std::vector<FileFilter>& filters) {
    const HRESULT result =
        CoCreateInstance(kind, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.put()));
    if (FAILED(result)) return result;
    FILEOPENDIALOGOPTIONS flags = 0;
    dialog->GetOptions(&flags);
    // The dialog's default options are read first and kept, since SetOptions replaces the whole
    // set. FOS_FORCEFILESYSTEM limits the choice to items that file_system_path can turn into a
    // path.
    dialog->SetOptions(flags | options | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(title);
    set_file_types(dialog.get(), filters);
    return result;
}

Reply run_open_dialog(HWND owner, const OpenDialogOptions& options) {
    // Declared before the COM pointers so that it is destroyed after them: they must release their
    // objects while COM is still up.
    const ComScope com;
    ComPtr<IFileOpenDialog> dialog;
    HRESULT result = make_dialog(
        dialog, CLSID_FileOpenDialog,
        FOS_FILEMUSTEXIST | (options.multiple ? FILEOPENDIALOGOPTIONS{FOS_ALLOWMULTISELECT} : 0),
        L"Выбор файла", options.filters);
    if (FAILED(result)) return dialog_failure(result);
    if (result = dialog->Show(owner); FAILED(result)) return dialog_failure(result);
    ComPtr<IShellItemArray> items;
    if (result = dialog->GetResults(items.put()); FAILED(result)) return dialog_failure(result);
    DWORD count = 0;
    items->GetCount(&count);
    Json paths = Json::array();
    for (DWORD i = 0; i < count; ++i) {
        ComPtr<IShellItem> item;
        // Items that cannot be read are left out, so the reply may hold fewer paths than were
        // selected.
        if (FAILED(items->GetItemAt(i, item.put()))) continue;
        if (auto path = file_system_path(item.get())) paths.push_back(std::move(*path));
    }
    // With multiple selection the reply is an array, even for one file, but cancelling still gives
    // null. Single selection gives a string or null.
    if (options.multiple) return paths;
    return paths.empty() ? Json(nullptr) : paths.front();
}

Reply run_save_dialog(HWND owner, const SaveDialogOptions& options) {
    const ComScope com;
    ComPtr<IFileSaveDialog> dialog;
    HRESULT result = make_dialog(dialog, CLSID_FileSaveDialog, FOS_OVERWRITEPROMPT,
                                 L"Сохранение файла", options.filters);
    if (FAILED(result)) return dialog_failure(result);
    // The first extension of the first filter is added to a name typed without one: with "jpg"
    // first, "photo" is saved as "photo.jpg".
    if (!options.filters.empty() && !options.filters.front().extensions.empty()) {
        dialog->SetDefaultExtension(
            api::to_utf16(options.filters.front().extensions.front()).c_str());
    }
    if (options.default_path && !options.default_path->empty()) {
        const auto suggested = api::path_from_utf8(*options.default_path);
        std::error_code error;
        // The folder is set only when it is absolute and exists: "C:\Docs\a.pdf" opens C:\Docs
        // with "a.pdf" filled in, while a bare "a.pdf" only fills in the name. The error_code
        // overload keeps a failed check from throwing.
        if (suggested.parent_path().is_absolute() &&
            std::filesystem::is_directory(suggested.parent_path(), error)) {
            ComPtr<IShellItem> folder;
            if (SUCCEEDED(SHCreateItemFromParsingName(suggested.parent_path().c_str(), nullptr,
                                                      IID_PPV_ARGS(folder.put()))))
                dialog->SetFolder(folder.get());
        }
        dialog->SetFileName(suggested.filename().c_str());
    }
    if (result = dialog->Show(owner); FAILED(result)) return dialog_failure(result);
    ComPtr<IShellItem> item;
    if (result = dialog->GetResult(item.put()); FAILED(result)) return dialog_failure(result);
    if (auto path = file_system_path(item.get())) return Json(std::move(*path));
    return Json(nullptr);
}

}  // namespace

// Extensions come without the dot: "jpg", "a;b" and "png" give "*.jpg;*.png", the middle one being
// dropped.
std::vector<FileTypeSpec> file_type_specs(const std::vector<FileFilter>& filters) {
    std::vector<FileTypeSpec> specs;
    for (const auto& filter : filters) {
        std::wstring patterns;
        for (const auto& extension : filter.extensions) {
            std::wstring pattern;
            if (extension == "*") {
                pattern = L"*.*";
            } else if (!extension.empty() && extension.find_first_of(";*?") == std::string::npos) {
                pattern = L"*." + api::to_utf16(extension);
            } else {
                continue;  // a ";" or a wildcard inside would change what the types match
            }
            if (!patterns.empty()) patterns += L';';
            patterns += pattern;
        }
        // A filter left with no patterns is omitted, so positions in the result can differ from
        // those in `filters`.
        if (!patterns.empty()) specs.push_back({api::to_utf16(filter.name), std::move(patterns)});
    }
    return specs;
}

// The capacity includes the terminating null. With 64, a text of 63 units is returned whole, while
// one of 64 keeps 62 units and gains "…", making 63 plus the null. If the last unit kept is the
// first half of a surrogate pair, one unit fewer is kept.
std::wstring balloon_text(std::string_view text, std::size_t capacity) {
    std::wstring wide = api::to_utf16(text);
    if (capacity == 0) return {};
    if (wide.size() < capacity) return wide;
    std::size_t keep = capacity - 2;  // room for "…" and the null
    // Never half a surrogate pair.
    if (keep > 0 && wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF) --keep;
    wide.resize(keep);
    return wide + L"\u2026";
}

Win32Platform::Win32Platform(std::string opener_log, const std::string& dialog_answers,
                             std::string notification_log)
    : tasks_(make_task_window()),
      opener_log_(std::move(opener_log)),
      notification_log_(std::move(notification_log)) {
    if (!dialog_answers.empty()) dialog_answers_.emplace(dialog_answers);
}

Win32Platform::~Win32Platform() {
    // Windows identifies the icon by window and id together, so owner_ must still be the window
    // notify used and the id must match the one given there.
    if (icon_shown_) {
        NOTIFYICONDATAW icon{};
        icon.cbSize = sizeof icon;
        icon.hWnd = owner_;
        icon.uID = 1;
        Shell_NotifyIconW(NIM_DELETE, &icon);
    }
    if (tasks_ != nullptr) {
        // Tasks still queued are freed unrun: nothing is left to answer them.
        MSG message;
        // The queue holds raw pointers, and destroying the window would discard the messages
        // without freeing them, so it is emptied first. PeekMessageW sees only windows of the
        // calling thread, hence the destructor belongs on the thread that made the platform.
        while (PeekMessageW(&message, tasks_, kRunTask, kRunTask, PM_REMOVE)) {
            delete reinterpret_cast<Task*>(message.lParam);
        }
        DestroyWindow(tasks_);
    }
}

void Win32Platform::open_dialog(const OpenDialogOptions& options, Completion done) {
    // The completion runs before this method returns, with prepared answers as with the real
    // dialog.
    if (dialog_answers_) return done(dialog_answers_->next(options.multiple));
    done(run_open_dialog(owner_, options));
}

void Win32Platform::save_dialog(const SaveDialogOptions& options, Completion done) {
    if (dialog_answers_) return done(dialog_answers_->next(false));
    done(run_save_dialog(owner_, options));
}

void Win32Platform::message(const std::string& text, Completion done) {
    // With the dialogs answered from a file no one is there to close the box: it is not shown.
    if (!dialog_answers_)
        MessageBoxW(owner_, api::to_utf16(text).c_str(), L"TVRL", MB_OK | MB_ICONINFORMATION);
    done(Json(nullptr));
}

bool Win32Platform::confirm(const std::string& text) {
    if (dialog_answers_) return dialog_answers_->next_confirmation();
    // Closing the box, pressing Esc or a failure to show it all count as a refusal, as none of
    // them returns IDOK.
    return MessageBoxW(owner_, api::to_utf16(text).c_str(), L"TVRL",
                       MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1) == IDOK;
}

Outcome Win32Platform::launch(std::string_view operation, const std::wstring& what,
                              const std::string& target) {
    // `what` is the UTF-16 form for the shell, `target` the UTF-8 form for the log and the error
    // text. With a log set, nothing is opened.
    if (!opener_log_.empty()) return record_opener_call(opener_log_, operation, target);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(owner_, L"open", what.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success as a value above 32, not as a real handle. Lower values are
    // error codes: 31 is SE_ERR_NOASSOC, and 2, file not found, ends up as "ошибка 2".
    if (result > 32) return api::Done{};
    return api::failure("не удалось открыть «" + target + "»: " +
                        (result == SE_ERR_NOASSOC ? "нет подходящего приложения"
                                                  : "ошибка " + std::to_string(result)));
}

Outcome Win32Platform::open_url(const std::string& url) {
    return launch("open_url", api::to_utf16(url), url);
}

Outcome Win32Platform::open_path(const std::string& path) {
    return launch("open_path", api::path_from_utf8(path).wstring(), path);
}

Outcome Win32Platform::notify(const Notification& notification) {
    // Checked before the owner window, so logging works with no window open.
    if (!notification_log_.empty()) return record_notification(notification_log_, notification);
    if (owner_ == nullptr) return api::failure("уведомление не показано: окно ещё не открыто");
    // A balloon of the notification-area icon: toasts need a registered shortcut and a COM
    // activator, a balloon only the window. Windows shows it in the system's own look and
    // replaces an earlier one.
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = owner_;
    icon.uID = 1;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    icon.uCallbackMessage = kNotifyIconMessage;
    // This icon belongs to the window class and the fallback is a shared system icon, so neither
    // is destroyed here.
    icon.hIcon = reinterpret_cast<HICON>(GetClassLongPtrW(owner_, GCLP_HICONSM));
    if (icon.hIcon == nullptr) icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    // wcsncpy adds no null when it fills its count; the zeroed structure and the spare last unit
    // keep the tip terminated.
    wcsncpy(icon.szTip, L"TVRL", std::size(icon.szTip) - 1);
    const auto title = balloon_text(notification.title, std::size(icon.szInfoTitle));
    const auto body = balloon_text(notification.body, std::size(icon.szInfo));
    // balloon_text has already fitted both texts to these arrays, null included, so copying size()
    // + 1 units stays within them.
    std::copy(title.c_str(), title.c_str() + title.size() + 1, icon.szInfoTitle);
    std::copy(body.c_str(), body.c_str() + body.size() + 1, icon.szInfo);
    icon.dwInfoFlags = NIIF_INFO;
    // The first notification adds the icon and later ones modify it. The flag is set only after a
    // successful add, so a failed one is tried again next time.
    if (!icon_shown_) {
        if (!Shell_NotifyIconW(NIM_ADD, &icon)) {
            return api::failure("уведомление не показано: " +
                                api::windows_error_text(GetLastError()));
        }
        icon.uVersion =
            NOTIFYICON_VERSION_4;  // the balloon's click arrives as NIN_BALLOONUSERCLICK
        // The version applies to an icon that already exists, so this has to follow NIM_ADD.
        Shell_NotifyIconW(NIM_SETVERSION, &icon);
        icon_shown_ = true;
    } else if (!Shell_NotifyIconW(NIM_MODIFY, &icon)) {
        return api::failure("уведомление не показано: " + api::windows_error_text(GetLastError()));
    }
    // Stored only once Windows has accepted the balloon, so a failed notification leaves the
    // earlier route in place.
    shown_route_ = notification.route;
    return api::Done{};
}

MainThreadPost Win32Platform::main_thread_post() {
    // Captures the window handle and not `this`, so the function can be called from any thread and
    // may outlive the platform. If the post fails, `owned` still holds the task and frees it
    // unrun.
    return [window = tasks_](std::function<void()> task) {
        auto owned = std::make_unique<Task>(std::move(task));
        // Without its window a post would land in the posting thread's own queue: drop the task.
        if (window != nullptr &&
            PostMessageW(window, kRunTask, 0, reinterpret_cast<LPARAM>(owned.get())))
            owned.release();  // the window procedure owns it now
    };
}

}  // namespace tvrl::desktop::win32
