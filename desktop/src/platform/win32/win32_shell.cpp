// The Windows shell: one instance per user session, window "main" with its size and place kept
// between runs and per-monitor DPI, and a WebView2 view on the embedded files under the app's own
// origin, with the page scripts, the page's messages, the navigation rule, the native dialogs, the
// notification balloon and the test builds' WebDriver hand-over.
#include <windows.h>
// after windows.h, which they need
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/utf16.hpp"
#include "host/navigation.hpp"
#include "host/page_scripts.hpp"
#include "host/shell.hpp"
#include "host/window_geometry.hpp"
#include "platform/win32/webview.hpp"
#include "platform/win32/win32_platform.hpp"

namespace tvrl::desktop {

namespace win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"ru.tavrel.desktop.main";
// Another start asks the running one to come forward.
constexpr UINT kActivateMessage = WM_APP + 3;
constexpr UINT kWindowIcon = 1;  // the icon resource of tvrl.exe

// The instance's claim on the user's session: a named mutex, released at exit.
class InstanceClaim {
  public:
    explicit InstanceClaim(const std::string& app_id)
        : mutex_(CreateMutexW(nullptr, FALSE, (L"Local\\" + api::to_utf16(app_id)).c_str())),
          first_(mutex_ != nullptr && GetLastError() != ERROR_ALREADY_EXISTS) {}
    InstanceClaim(InstanceClaim&& other) noexcept
        : mutex_(std::exchange(other.mutex_, nullptr)), first_(other.first_) {}
    InstanceClaim& operator=(InstanceClaim&&) = delete;
    ~InstanceClaim() {
        if (mutex_ != nullptr) CloseHandle(mutex_);
    }
    bool first() const { return first_; }

  private:
    HANDLE mutex_;
    bool first_;
};

// The running instance's window, waited for a moment in case it is still being made.
HWND find_running_window() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (HWND window = FindWindowW(kWindowClass, nullptr)) return window;
        Sleep(100);
    }
    return nullptr;
}

std::vector<desktop::Rect> monitor_areas() {
    std::vector<desktop::Rect> areas;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM list) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (GetMonitorInfoW(monitor, &info)) {
                const RECT& work = info.rcWork;
                reinterpret_cast<std::vector<desktop::Rect>*>(list)->push_back(
                    {work.left, work.top, work.right - work.left, work.bottom - work.top});
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&areas));
    return areas;
}

int scaled(int size, UINT dpi) {
    return MulDiv(size, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// %LOCALAPPDATA%\<app id>: the view's profile (cache, storage) stays on this machine.
std::wstring user_data_folder(const std::string& app_id) {
    PWSTR folder = nullptr;
    std::filesystem::path out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder)))
        out = std::filesystem::path(folder) / api::to_utf16(app_id);
    CoTaskMemFree(folder);
    return out.wstring();
}

class Win32Shell final : public Shell {
  public:
    Win32Shell(ShellConfig config, InstanceClaim claim)
        : config_(std::move(config)),
          platform_(config_.opener_log, config_.dialog_answers, config_.notification_log),
          claim_(std::move(claim)) {}
    ~Win32Shell() override {
        if (window_ != nullptr) DestroyWindow(window_);
    }

    Platform& platform() override { return platform_; }
    Outcome run(Bridge& bridge) override;

  private:
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    bool make_window();
    void follow_geometry();
    void start_view();
    HRESULT view_created(HRESULT result, ICoreWebView2Controller* controller);
    void set_up_view();
    void load_app();
    void fail_start(const StartFailure& failure);
    void post_frame(const std::string& frame);
    std::string page_url() const;
    void run_script(const std::string& script);
    void bring_forward();
    void open_clicked_route();
    void guard_close();
    void ask_page_to_close(std::function<void(std::optional<bool>)> answer);
    void after(std::chrono::milliseconds delay, std::function<void()> task);
    HRESULT on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args);
    HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);

    ShellConfig config_;
    Win32Platform platform_;
    InstanceClaim claim_;
    Bridge* bridge_ = nullptr;
    HWND window_ = nullptr;
    desktop::GeometryTracker geometry_;
    desktop::CrashRecovery crashes_;
    desktop::DropReceiver drops_{config_.files};
    std::optional<WebViewLoader> loader_;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> view_;
    std::optional<std::string> start_failure_;  // why the window closed before the app showed
    std::map<UINT_PTR, std::function<void()>> timers_;  // one-shot tasks by their timer id
    UINT_PTR next_timer_ = 0;
};

LRESULT CALLBACK Win32Shell::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<Win32Shell*>(create->lpCreateParams)->window_ = window;
    }
    auto* shell = reinterpret_cast<Win32Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (shell == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    return shell->handle(message, wparam, lparam);
}

LRESULT Win32Shell::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_GETMINMAXINFO: {
            const UINT dpi = GetDpiForWindow(window_);
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            info->ptMinTrackSize = {scaled(config_.window.min_width, dpi),
                                    scaled(config_.window.min_height, dpi)};
            return 0;
        }
        case WM_DPICHANGED: {
            // Windows suggests the rectangle that keeps the window's size in the new scale.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE:
            if (controller_) {
                RECT bounds{};
                GetClientRect(window_, &bounds);
                controller_->put_Bounds(bounds);
            }
            follow_geometry();
            return 0;
        case WM_MOVE:
            follow_geometry();
            return 0;
        case WM_MOVING:
        case WM_WINDOWPOSCHANGED:
            // The view's pop-ups (a select's list) follow the window.
            if (controller_) controller_->NotifyParentWindowPositionChanged();
            break;
        case WM_SETFOCUS:
            if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
            return 0;
        case WM_CLOSE:
            // A page with unsaved edits keeps the window and asks the user itself.
            if (!config_.close_guard->close_requested()) return 0;
            break;
        case WM_TIMER:
            if (const auto timer = timers_.find(wparam); timer != timers_.end()) {
                KillTimer(window_, wparam);
                const auto task = std::move(timer->second);
                timers_.erase(timer);
                task();
                return 0;
            }
            break;
        case kActivateMessage:
            bring_forward();
            return 0;
        case kNotifyIconMessage:
            if (LOWORD(lparam) == NIN_BALLOONUSERCLICK) open_clicked_route();
            return 0;
        case WM_DESTROY:
            config_.close_guard->detach();
            if (!config_.geometry_file.empty()) {
                desktop::save_geometry(config_.geometry_file, config_.window.label,
                                       geometry_.geometry());
            }
            if (controller_) controller_->Close();
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
}

// The rectangle of the window while it is a normal window; a minimised one keeps the last.
void Win32Shell::follow_geometry() {
    if (IsIconic(window_)) return;
    const bool maximized = IsZoomed(window_) != FALSE;
    geometry_.maximized(maximized);
    RECT frame{};
    GetWindowRect(window_, &frame);
    geometry_.resized(frame.right - frame.left, frame.bottom - frame.top,
                      desktop::Point{frame.left, frame.top}, maximized);
}

bool Win32Shell::make_window() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = kWindowClass;
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kWindowIcon));
    window_class.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kWindowIcon),
                                                         IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                         GetSystemMetrics(SM_CYSMICON), 0));
    if (RegisterClassExW(&window_class) == 0) return false;

    // The stored geometry is in the screen's pixels; the default and the minimum are scaled to
    // the main monitor's DPI.
    const UINT dpi = GetDpiForSystem();
    const desktop::WindowLimits limits{.default_width = scaled(config_.window.width, dpi),
                                       .default_height = scaled(config_.window.height, dpi),
                                       .min_width = scaled(config_.window.min_width, dpi),
                                       .min_height = scaled(config_.window.min_height, dpi)};
    const auto stored = config_.geometry_file.empty()
                            ? std::nullopt
                            : desktop::load_geometry(config_.geometry_file, config_.window.label);
    const auto placed = desktop::placement(stored, limits, monitor_areas());
    geometry_ = desktop::GeometryTracker(placed);
    const int x = placed.position ? placed.position->x : CW_USEDEFAULT;
    const int y = placed.position ? placed.position->y : CW_USEDEFAULT;
    CreateWindowExW(0, kWindowClass, api::to_utf16(config_.window.title).c_str(),
                    WS_OVERLAPPEDWINDOW, x, y, placed.width, placed.height, nullptr, nullptr,
                    instance, this);
    if (window_ == nullptr) return false;
    platform_.set_owner(window_);
    ShowWindow(window_, placed.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    UpdateWindow(window_);
    return true;
}

void Win32Shell::start_view() {
    auto loaded = WebViewLoader::load();
    if (!loaded) return fail_start(loaded.error());
    loader_.emplace(std::move(loaded).value());

    // Test builds under --automation leave the view to the runtime's own WebDriver
    // (msedgedriver), which starts the program with its debugging arguments in this variable.
    // Anywhere else nobody may open the view to a debugger through the environment.
    if (!config_.automation)
        SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", nullptr);
    const auto options = make_environment_options(L"", L"ru-RU");
    const auto created = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [this](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
            if (FAILED(result) || environment == nullptr) {
                fail_start({means_runtime_missing(result) ? StartProblem::RuntimeMissing
                                                          : StartProblem::Failed,
                            result});
                return S_OK;
            }
            environment_ = ComPtr<ICoreWebView2Environment>::share(environment);
            const auto made =
                make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                    IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                    [this](HRESULT made_result, ICoreWebView2Controller* controller) {
                        return view_created(made_result, controller);
                    });
            const HRESULT started = environment_->CreateCoreWebView2Controller(window_, made.get());
            if (FAILED(started)) fail_start({StartProblem::Failed, started});
            return S_OK;
        });
    const std::wstring data_folder = user_data_folder(config_.app_id);
    // Without a runtime the loader fails at once and never calls the handler.
    const HRESULT started = loader_->create_environment()(
        nullptr, data_folder.empty() ? nullptr : data_folder.c_str(), options.get(), created.get());
    if (FAILED(started)) {
        fail_start(
            {means_runtime_missing(started) ? StartProblem::RuntimeMissing : StartProblem::Failed,
             started});
    }
}

// The user is told what is missing and how to get it (the download page, if they agree), and the
// program ends with a failure instead of an empty window.
void Win32Shell::fail_start(const StartFailure& failure) {
    const std::string text = start_failure_text(failure);
    start_failure_ = text;  // for stderr too, once the window is gone
    if (failure.problem == StartProblem::RuntimeMissing) {
        if (platform_.confirm(text + "\n\n" + std::string(kOfferRuntimeDownload))) {
            if (const auto opened = platform_.open_url(std::string(kRuntimeDownloadPage)); !opened)
                platform_.message(opened.error(), [](const Reply&) {});
        }
    } else {
        platform_.message(text, [](const Reply&) {});
    }
    if (window_ != nullptr) DestroyWindow(window_);
}

HRESULT Win32Shell::view_created(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || controller == nullptr) {
        fail_start({StartProblem::Failed, FAILED(result) ? result : E_FAIL});
        return S_OK;
    }
    controller_ = ComPtr<ICoreWebView2Controller>::share(controller);
    controller_->get_CoreWebView2(view_.put());
    RECT bounds{};
    GetClientRect(window_, &bounds);
    controller_->put_Bounds(bounds);
    set_up_view();
    return S_OK;
}

void Win32Shell::set_up_view() {
    const bool developer = config_.automation || config_.start_url.starts_with("http://");
    ComPtr<ICoreWebView2Settings> settings;
    view_->get_Settings(settings.put());
    if (settings) {
        settings->put_AreDevToolsEnabled(developer);
        settings->put_AreDefaultContextMenusEnabled(developer);
        settings->put_IsStatusBarEnabled(FALSE);
        settings->put_IsWebMessageEnabled(TRUE);
        // Under WebDriver the session answers alert and confirm itself.
        settings->put_AreDefaultScriptDialogsEnabled(config_.automation);
        if (const auto keys = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
            keys->put_AreBrowserAcceleratorKeysEnabled(developer);
        if (const auto forms = settings.query<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
            // The CRM's login is the user's; the view keeps no passwords or form entries.
            forms->put_IsPasswordAutosaveEnabled(FALSE);
            forms->put_IsGeneralAutofillEnabled(FALSE);
        }
    }

    // The app's files from memory: only requests for the app's own origin are caught.
    for (const auto& origin : config_.origins.list()) {
        if (!origin.starts_with("https://")) continue;  // the dev server is a real one
        const std::wstring filter = api::to_utf16(origin + "/*");
        // Newer runtimes catch the app's requests from every source only when asked to.
        if (const auto newer = view_.query<ICoreWebView2_22>(IID_ICoreWebView2_22)) {
            newer->AddWebResourceRequestedFilterWithRequestSourceKinds(
                filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        } else {
            view_->AddWebResourceRequestedFilter(filter.c_str(),
                                                 COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        }
    }
    EventRegistrationToken token{};
    view_->add_WebResourceRequested(
        make_callback<ICoreWebView2WebResourceRequestedEventHandler>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                return serve_app_request(environment_.get(), args, config_.assets, config_.origins);
            })
            .get(),
        &token);
    view_->add_WebMessageReceived(
        make_callback<ICoreWebView2WebMessageReceivedEventHandler>(
            IID_ICoreWebView2WebMessageReceivedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                return receive_web_message(
                    args, *bridge_, config_.origins,
                    [this](const std::string& frame) { post_frame(frame); },
                    [this](desktop::Drop drop) {
                        if (auto script =
                                drops_.receive_paths(std::move(drop.paths), drop.x, drop.y))
                            run_script(*script);
                    });
            })
            .get(),
        &token);
    view_->add_NavigationStarting(
        make_callback<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler,
            [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                if (decide_navigation_starting(args, config_.origins, platform_))
                    crashes_.load_started();
                return S_OK;
            })
            .get(),
        &token);
    view_->add_NavigationCompleted(
        make_callback<ICoreWebView2NavigationCompletedEventHandler>(
            IID_ICoreWebView2NavigationCompletedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                BOOL success = FALSE;
                args->get_IsSuccess(&success);
                if (success) {
                    crashes_.load_finished();
                } else {
                    crashes_.load_failed();
                }
                return S_OK;
            })
            .get(),
        &token);
    // The app has one window; links it wants outside go through the link script.
    view_->add_NewWindowRequested(
        make_callback<ICoreWebView2NewWindowRequestedEventHandler>(
            IID_ICoreWebView2NewWindowRequestedEventHandler,
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                return args->put_Handled(TRUE);
            })
            .get(),
        &token);
    // The app's files come from the app; page-initiated downloads have no place to go.
    if (const auto downloads = view_.query<ICoreWebView2_4>(IID_ICoreWebView2_4)) {
        downloads->add_DownloadStarting(
            make_callback<ICoreWebView2DownloadStartingEventHandler>(
                IID_ICoreWebView2DownloadStartingEventHandler,
                [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                    args->put_Cancel(TRUE);
                    return args->put_Handled(TRUE);
                })
                .get(),
            &token);
    }
    view_->add_ScriptDialogOpening(
        make_callback<ICoreWebView2ScriptDialogOpeningEventHandler>(
            IID_ICoreWebView2ScriptDialogOpeningEventHandler,
            [this](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
                return on_script_dialog(args);
            })
            .get(),
        &token);
    view_->add_ProcessFailed(make_callback<ICoreWebView2ProcessFailedEventHandler>(
                                 IID_ICoreWebView2ProcessFailedEventHandler,
                                 [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                                     return on_process_failed(args);
                                 })
                                 .get(),
                             &token);
    // WebDriver closes the window when its session ends: the program ends with its window.
    view_->add_WindowCloseRequested(make_callback<ICoreWebView2WindowCloseRequestedEventHandler>(
                                        IID_ICoreWebView2WindowCloseRequestedEventHandler,
                                        [this](ICoreWebView2*, IUnknown*) {
                                            if (window_ != nullptr) DestroyWindow(window_);
                                            return S_OK;
                                        })
                                        .get(),
                                    &token);
    guard_close();
    load_app();
}

// The page scripts go in before the first load; the load waits for the last of them, so the
// first page already has the bridge.
void Win32Shell::load_app() {
    std::vector<std::string> scripts = config_.page_scripts;
    scripts.emplace_back(page_drop_script());
    auto left = std::make_shared<std::size_t>(scripts.size());
    const auto added = [this, left](HRESULT, LPCWSTR) -> HRESULT {
        if (--*left == 0) view_->Navigate(api::to_utf16(config_.start_url).c_str());
        return S_OK;
    };
    for (const auto& script : scripts) {
        const std::wstring source =
            api::to_utf16(desktop::for_app_pages_only(script, config_.origins));
        view_->AddScriptToExecuteOnDocumentCreated(
            source.c_str(),
            make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, added)
                .get());
    }
}

// A script dialog must not run its modal loop inside the view's event: the event's deferral
// holds the page while the dialog is posted to run after it.
HRESULT Win32Shell::on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args) {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind{};
    args->get_Kind(&kind);
    CoTaskString message;
    args->get_Message(message.put());
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put()))) return E_FAIL;
    auto held = ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>::share(args);
    platform_.main_thread_post()([this, kind, text = message.utf8(), held, deferral] {
        if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT) {
            platform_.message(text, [](const Reply&) {});
        } else if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM) {
            if (platform_.confirm(text)) held->Accept();
        } else if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD) {
            held->Accept();
        }
        // A prompt is not part of the app: it is cancelled.
        deferral->Complete();
    });
    return S_OK;
}

HRESULT Win32Shell::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    args->get_ProcessFailedKind(&kind);
    const bool page_gone = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                           kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
    const bool view_gone = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    if (!page_gone && !view_gone) return S_OK;  // a helper process the runtime restarts itself
    if (page_gone && crashes_.reload_after_crash()) return view_->Reload();
    platform_.message(std::string(desktop::CrashRecovery::kGiveUpText), [this](const Reply&) {
        if (window_ != nullptr) DestroyWindow(window_);
    });
    return S_OK;
}

// The window's close goes through the page from now on (see CloseGuard).
void Win32Shell::guard_close() {
    config_.close_guard->attach({
        .ask_page = [this](auto answer) { ask_page_to_close(std::move(answer)); },
        .after = [this](auto delay, auto task) { after(delay, std::move(task)); },
        .close =
            [this] {
                if (window_ != nullptr) DestroyWindow(window_);
            },
    });
}

void Win32Shell::ask_page_to_close(std::function<void(std::optional<bool>)> answer) {
    if (!view_ || !config_.origins.contains(page_url())) return answer(std::nullopt);
    const std::wstring script = api::to_utf16(kCloseRequestScript);
    const HRESULT asked = view_->ExecuteScript(
        script.c_str(), make_callback<ICoreWebView2ExecuteScriptCompletedHandler>(
                            IID_ICoreWebView2ExecuteScriptCompletedHandler,
                            [answer](HRESULT result, LPCWSTR json) {
                                // The script's value as JSON: the page's "may close" is true or
                                // false.
                                const std::wstring_view value =
                                    SUCCEEDED(result) && json != nullptr ? json : L"";
                                if (value == L"true") {
                                    answer(true);
                                } else if (value == L"false") {
                                    answer(false);
                                } else {
                                    answer(std::nullopt);
                                }
                                return S_OK;
                            })
                            .get());
    if (FAILED(asked)) answer(std::nullopt);
}

void Win32Shell::after(std::chrono::milliseconds delay, std::function<void()> task) {
    const UINT_PTR id = ++next_timer_;
    if (window_ == nullptr ||
        SetTimer(window_, id, static_cast<UINT>(delay.count()), nullptr) == 0) {
        return;  // no window left to close
    }
    timers_.emplace(id, std::move(task));
}

std::string Win32Shell::page_url() const {
    CoTaskString source;
    if (!view_ || FAILED(view_->get_Source(source.put()))) return {};
    return source.utf8();
}

// Replies reach only the app's own page: one that replaced it meanwhile gets nothing.
void Win32Shell::post_frame(const std::string& frame) {
    if (!view_ || !config_.origins.contains(page_url())) return;
    view_->PostWebMessageAsString(api::to_utf16(frame).c_str());
}

void Win32Shell::run_script(const std::string& script) {
    if (view_) view_->ExecuteScript(api::to_utf16(script).c_str(), nullptr);
}

void Win32Shell::bring_forward() {
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
    SetForegroundWindow(window_);
}

void Win32Shell::open_clicked_route() {
    bring_forward();
    const auto route = platform_.take_clicked_route();
    if (!route) return;
    if (const auto script = open_route_script(config_.origins, page_url(), *route))
        run_script(*script);
}

Outcome Win32Shell::run(Bridge& bridge) {
    bridge_ = &bridge;
    if (!make_window()) {
        return api::failure("не удалось создать окно: " + api::windows_error_text(GetLastError()));
    }
    start_view();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    window_ = nullptr;
    controller_ = {};
    view_ = {};
    environment_ = {};
    bridge_ = nullptr;
    if (start_failure_) return api::failure(*start_failure_);
    return api::Done{};
}

}  // namespace
}  // namespace win32

Started start_shell(ShellConfig config, int&, char**&) {
    // WebView2 calls back on this thread only, through its message loop.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return api::failure("не удалось подготовить COM для окна");
    }
    win32::InstanceClaim claim(config.app_id);
    if (!claim.first()) {
        if (HWND running = win32::find_running_window()) {
            DWORD process = 0;
            GetWindowThreadProcessId(running, &process);
            // The starting program may give the foreground away; the running one takes it.
            AllowSetForegroundWindow(process);
            PostMessageW(running, win32::kActivateMessage, 0, 0);
        }
        return Started(HandedOver{});
    }
    return Started(std::make_unique<win32::Win32Shell>(std::move(config), std::move(claim)));
}

}  // namespace tvrl::desktop
