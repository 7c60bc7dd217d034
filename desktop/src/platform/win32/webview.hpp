#pragma once
// The WebView2 side of the Windows window, as small pieces the window wires to its web view's
// events and the tests drive with fakes: loading the runtime's loader, the environment's options,
// the app's files answered from the asset table, the page's messages to the bridge, and the
// navigation rule. The only header that includes WebView2.h (it is 64k lines long).

#include <windows.h>
// after windows.h, which it needs
#include <WebView2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/result.hpp"
#include "host/assets.hpp"
#include "host/bridge.hpp"
#include "host/drops.hpp"
#include "host/grants.hpp"
#include "host/platform.hpp"
#include "platform/win32/com.hpp"

namespace tvrl::desktop::win32 {

// The loader DLL's entry point: WebView2LoaderStatic.lib does not link with mingw-w64, so the DLL
// ships beside the program and is loaded at run time.
using CreateEnvironment = HRESULT(STDMETHODCALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// What can keep the window from starting, each with a text that tells the user what to do.
enum class StartProblem { LoaderMissing, RuntimeMissing, Failed };
struct StartFailure {
    StartProblem problem;
    HRESULT code = S_OK;
};
// The Russian text for a failed start.
std::string start_failure_text(const StartFailure& failure);
// What the user is asked where the runtime is missing, after that text.
inline constexpr std::string_view kOfferRuntimeDownload =
    "Открыть страницу загрузки WebView2 Runtime?";
// Where Microsoft offers the runtime (the Evergreen bootstrapper's page).
inline constexpr std::string_view kRuntimeDownloadPage =
    "https://go.microsoft.com/fwlink/p/?LinkId=2124703";
// Whether a failure of the environment's creation means the runtime is not installed.
bool means_runtime_missing(HRESULT code);

// WebView2Loader.dll from the program's own folder only (never from the search path, where a
// planted DLL could stand in), and its entry point.
class WebViewLoader {
  public:
    static api::Result<WebViewLoader, StartFailure> load();
    WebViewLoader(WebViewLoader&& other) noexcept;
    WebViewLoader& operator=(WebViewLoader&&) = delete;
    ~WebViewLoader();
    CreateEnvironment create_environment() const { return create_; }

  private:
    WebViewLoader(HMODULE module, CreateEnvironment create) : module_(module), create_(create) {}
    HMODULE module_;
    CreateEnvironment create_;
};

// The environment's options (the SDK's own implementation needs WRL): the browser's extra
// arguments, the language of the engine's own controls and texts, and the oldest runtime version
// the SDK's interfaces need.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring browser_arguments,
                                                                 std::wstring language);

// An answer of the app's origin: the asset's bytes and the response headers.
struct AppResponse {
    int status = 200;
    std::wstring reason;
    std::wstring headers;  // "Name: value" lines separated by CRLF
    std::string body;
};
// The answer to a request for `uri` on the app's own origin, from the asset table; nothing for any
// other address, which the view then fetches as usual (server photos and the like).
std::optional<AppResponse> app_response(const desktop::AssetTable& assets,
                                        const desktop::AppOrigins& origins, std::string_view uri);
// Answers a request the view's filter caught with app_response, through `environment`.
HRESULT serve_app_request(ICoreWebView2Environment* environment,
                          ICoreWebView2WebResourceRequestedEventArgs* args,
                          const desktop::AssetTable& assets, const desktop::AppOrigins& origins);

// A message the page posted (chrome.webview.postMessage, a string) from the app's own page:
// handed to the bridge with the sender's address (`post` takes the reply frame), or, when it is
// the drop script's message with the dropped files, their local paths and the point to `dropped`.
using DroppedFiles = std::function<void(desktop::Drop)>;
HRESULT receive_web_message(ICoreWebView2WebMessageReceivedEventArgs* args, Bridge& bridge,
                            const desktop::AppOrigins& origins, PostFrame post,
                            const DroppedFiles& dropped);

// The script that hands files dropped on the page to the host: the view takes drops itself (its
// window belongs to the runtime), so the page posts `{"drop":{"x","y"}}` with the dropped File
// objects, whose paths only the host can read. Without it the view would load a dropped file.
std::string_view page_drop_script();

// The window's main frame wants to go somewhere: allowed on the app's origin, a clicked web link
// goes to the browser, anything else is cancelled. True when the navigation goes ahead.
bool decide_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args,
                                const desktop::AppOrigins& origins, Platform& platform);

}  // namespace tvrl::desktop::win32
