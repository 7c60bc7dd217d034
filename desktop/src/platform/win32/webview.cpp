/*
 * Starts the WebView2 runtime for the desktop window and answers the events its web view raises.
 * At start, the loader DLL's entry point and the options object are what the caller needs to
 * create an environment, and a failure there becomes a text for the user. Later, resource requests
 * are answered from the asset table, posted messages go to the bridge or the drop callback, and
 * main-frame navigations are allowed, cancelled or sent to the browser. The event functions keep
 * no state between calls: all they need comes in as arguments. The drop script and
 * receive_web_message are two halves of one protocol, so the JSON shape must change in both
 * together.
 */
#include "platform/win32/webview.hpp"

#include <shlwapi.h>

#include <utility>
#include <vector>

#include "api/utf16.hpp"
#include "host/navigation.hpp"
#include "platform/win32/drop_target.hpp"

namespace tvrl::desktop::win32 {

namespace {

constexpr std::string_view kRuntimeMissingText =
    "Для работы TVRL нужна среда Microsoft Edge WebView2 Runtime, а на этом компьютере её нет. "
    "Установите её со страницы Microsoft (это бесплатно) и запустите TVRL снова.";
constexpr std::string_view kLoaderMissingText =
    "Не найден файл WebView2Loader.dll, который должен лежать рядом с программой TVRL "
    "(tvrl.exe). Установите TVRL заново.";

// Fills eight digits from the last one back, so short codes keep their leading zeros: 5 gives
// "0x00000005". The cast to unsigned keeps the shifts free of the sign bit that failing codes
// carry.
std::string hex(HRESULT code) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    auto value = static_cast<unsigned long>(code);
    std::string text(8, '0');
    for (auto digit = text.rbegin(); digit != text.rend(); ++digit, value >>= 4) {
        *digit = kDigits[value & 0xF];
    }
    return "0x" + text;
}

// The environment's options as a COM object of our own. Its strings are read on the UI thread
// while the environment is made; nothing else touches them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
  public:
    EnvironmentOptions(std::wstring arguments, std::wstring language)
        : ComObject(IID_ICoreWebView2EnvironmentOptions),
          arguments_(std::move(arguments)),
          language_(std::move(language)) {}

    // Each string getter hands out a fresh CoTaskMem copy, which the caller frees; the field
    // itself is never exposed.
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return co_task_copy(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        return assign(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
        return co_task_copy(language_, value);
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        return assign(language_, value);
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return co_task_copy(version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        return assign(version_, value);
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = single_sign_on_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) override {
        single_sign_on_ = value;
        return S_OK;
    }

  private:
    // A null value clears the field. The text is copied, so the caller's buffer may go away after
    // the call.
    static HRESULT assign(std::wstring& field, LPCWSTR value) {
        field = value != nullptr ? value : L"";
        return S_OK;
    }

    std::wstring arguments_;
    std::wstring language_;
    std::wstring version_ = TVRL_WEBVIEW2_BROWSER_VERSION;
    BOOL single_sign_on_ = FALSE;  // the CRM has its own login
};
#pragma GCC diagnostic pop

// "/assets/x.js" of "https://host/assets/x.js?v=1#top".
std::string_view path_of(std::string_view uri, std::string_view origin) {
    std::string_view path = uri.substr(origin.size());
    path = path.substr(0, path.find_first_of("?#"));
    return path.empty() ? std::string_view("/") : path;
}

}  // namespace

// On success the caller owns *out and frees it with CoTaskMemFree; when memory runs out *out is
// null.
HRESULT co_task_copy(const std::wstring& text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    // One unit more than the text, for the terminating null: "ab" takes 6 bytes with Windows'
    // two-byte wchar_t.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*out == nullptr) return E_OUTOFMEMORY;
    std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
    return S_OK;
}

bool means_runtime_missing(HRESULT code) {
    // The Win32 codes come wrapped as HRESULTs, so a plain comparison with 2 would miss
    // ERROR_FILE_NOT_FOUND, which arrives as 0x80070002.
    return code == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
           code == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

std::string start_failure_text(const StartFailure& failure) {
    switch (failure.problem) {
        case StartProblem::LoaderMissing:
            return std::string(kLoaderMissingText);
        case StartProblem::RuntimeMissing:
            return std::string(kRuntimeMissingText);
        // Leaves the switch for the general text below, the only one of the three that shows the
        // error code.
        case StartProblem::Failed:
            break;
    }
    return "Не удалось открыть окно TVRL: среда WebView2 не запустилась (ошибка " +
           hex(failure.code) + "). Перезагрузите компьютер и запустите TVRL снова.";
}

api::Result<WebViewLoader, StartFailure> WebViewLoader::load() {
    HMODULE module =
        LoadLibraryExW(L"WebView2Loader.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    if (module == nullptr) {
        // GetLastError has to be read before another Windows call can overwrite it.
        return api::failure(
            StartFailure{StartProblem::LoaderMissing, HRESULT_FROM_WIN32(GetLastError())});
    }
    // GetProcAddress gives a generic function pointer; the loader's export has this signature.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
    const auto create = reinterpret_cast<CreateEnvironment>(
        GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions"));
#pragma GCC diagnostic pop
    // A DLL without the export is reported like an absent one, as reinstalling is the advice for
    // both. No WebViewLoader exists yet to release the module, so it is freed here.
    if (create == nullptr) {
        FreeLibrary(module);
        return api::failure(
            StartFailure{StartProblem::LoaderMissing, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)});
    }
    // From here the loader object owns the module, and the entry point can be called only while
    // that module stays loaded.
    return WebViewLoader(module, create);
}

// Nulling the source's module leaves one owner, so FreeLibrary runs once. The source keeps its
// copy of the entry point, which is valid only as long as the new owner lives.
WebViewLoader::WebViewLoader(WebViewLoader&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)), create_(other.create_) {}

WebViewLoader::~WebViewLoader() {
    if (module_ != nullptr) FreeLibrary(module_);
}

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring browser_arguments,
                                                                 std::wstring language) {
    return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(
        new EnvironmentOptions(std::move(browser_arguments), std::move(language)));
}

std::optional<AppResponse> app_response(const desktop::AssetTable& assets,
                                        const desktop::AppOrigins& origins, std::string_view uri) {
    const std::string origin = desktop::origin_of(uri);
    // The origin is a computed string and not a slice of the uri, so the length test is what keeps
    // path_of within bounds.
    if (origin.empty() || !origins.contains(uri) || uri.size() < origin.size()) return std::nullopt;
    auto asset = assets.serve(path_of(uri, origin));
    // A failed lookup still yields an answer, with the error text as its body. Returning nothing
    // would make the view fetch an address of the app's own origin from the network.
    if (!asset) {
        return AppResponse{.status = 500,
                           .reason = L"Internal Server Error",
                           .headers = L"Content-Type: text/plain; charset=utf-8",
                           .body = std::move(asset).error()};
    }
    return AppResponse{.status = 200,
                       .reason = L"OK",
                       .headers = L"Content-Type: " + api::to_utf16(asset.value().content_type),
                       .body = std::move(asset.value().bytes)};
}

HRESULT serve_app_request(ICoreWebView2Environment* environment,
                          ICoreWebView2WebResourceRequestedEventArgs* args,
                          const desktop::AssetTable& assets, const desktop::AppOrigins& origins) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (const HRESULT got = args->get_Request(request.put()); FAILED(got)) return got;
    CoTaskString uri;
    if (const HRESULT got = request->get_Uri(uri.put()); FAILED(got)) return got;
    auto answer = app_response(assets, origins, uri.utf8());
    // Success without a response set tells the view to carry on with the request itself.
    if (!answer) return S_OK;
    // The stream keeps its own copy of the bytes.
    const auto stream =
        ComPtr<IStream>::adopt(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer->body.data()),
                                                 static_cast<UINT>(answer->body.size())));
    if (!stream) return E_OUTOFMEMORY;
    ComPtr<ICoreWebView2WebResourceResponse> response;
    // The reason and header pointers belong to `answer`, which therefore has to stay alive until
    // this call returns.
    if (const HRESULT made = environment->CreateWebResourceResponse(
            stream.get(), answer->status, answer->reason.c_str(), answer->headers.c_str(),
            response.put());
        FAILED(made)) {
        return made;
    }
    return args->put_Response(response.get());
}

namespace {

// {"drop":{"x":…,"y":…}}: the point of a drop the page script reported.
std::optional<desktop::Drop> drop_point(std::string_view message) {
    // Both coordinates must be JSON numbers: {"drop":{"x":12,"y":40.5}} gives 12.0 and 40.5, while
    // "x":"12" gives nothing and the message is treated as an ordinary one. The paths stay empty
    // here, since the text never holds them; receive_web_message adds them.
    const Json frame = api::parse_json(message);
    if (!frame.is_object() || !frame.contains("drop") || !frame["drop"].is_object()) {
        return std::nullopt;
    }
    const Json& at = frame["drop"];
    if (!at.contains("x") || !at.contains("y") || !at["x"].is_number() || !at["y"].is_number()) {
        return std::nullopt;
    }
    return desktop::Drop{.paths = {}, .x = at["x"].get<double>(), .y = at["y"].get<double>()};
}

// The local paths of the File objects that came with a message; none when it carried no files.
std::vector<std::string> attached_files(ICoreWebView2WebMessageReceivedEventArgs* args) {
    std::vector<std::string> paths;
    const auto with_objects = ComPtr<ICoreWebView2WebMessageReceivedEventArgs>::share(args)
                                  .query<ICoreWebView2WebMessageReceivedEventArgs2>(
                                      IID_ICoreWebView2WebMessageReceivedEventArgs2);
    // A runtime without this newer interface cannot pass objects along, which counts as no files.
    if (!with_objects) return paths;
    ComPtr<ICoreWebView2ObjectCollectionView> objects;
    UINT32 count = 0;
    if (FAILED(with_objects->get_AdditionalObjects(objects.put())) || !objects ||
        FAILED(objects->get_Count(&count))) {
        return paths;
    }
    // The limit applies to the paths collected, not the objects looked at, so skipped entries do
    // not use it up.
    for (UINT32 i = 0; i < count && paths.size() < desktop::kMaxDroppedFiles; ++i) {
        ComPtr<IUnknown> object;
        if (FAILED(objects->GetValueAtIndex(i, object.put()))) continue;
        const auto file = object.query<ICoreWebView2File>(IID_ICoreWebView2File);
        CoTaskString path;
        // An object that is not a file, or has no path, is passed over and the remaining ones are
        // still read.
        if (!file || FAILED(file->get_Path(path.put())) || path.get() == nullptr) continue;
        if (auto local = local_drop_path(path.get())) paths.push_back(std::move(*local));
    }
    return paths;
}

}  // namespace

HRESULT receive_web_message(ICoreWebView2WebMessageReceivedEventArgs* args, Bridge& bridge,
                            const desktop::AppOrigins& origins, PostFrame post,
                            const DroppedFiles& dropped) {
    CoTaskString source;
    if (const HRESULT got = args->get_Source(source.put()); FAILED(got)) return got;
    const std::string page = source.utf8();
    CoTaskString message;
    // Anything but a string is no message of the page scripts.
    if (FAILED(args->TryGetWebMessageAsString(message.put())) || message.get() == nullptr) {
        return S_OK;
    }
    const std::string text = message.utf8();
    // Only a message from the app's own origin and within the size limit is parsed as a drop. One
    // that fails either test still goes to the bridge, together with the sender's address.
    if (origins.contains(page) && text.size() <= kMaxMessageBytes) {
        if (auto drop = drop_point(text)) {
            drop->paths = attached_files(args);
            // A drop message ends here even when no usable path came with it: the callback is not
            // called and the bridge does not see the message.
            if (!drop->paths.empty()) dropped(std::move(*drop));
            return S_OK;
        }
    }
    bridge.receive(page, text, std::move(post));
    return S_OK;
}

std::string_view page_drop_script() {
    // The listeners use the capture phase on the window, so they run before handlers on the page's
    // elements. Cancelling dragover is what makes the browser deliver a drop to the page at all,
    // and cancelling drop stops it from opening the file. Drags without files, such as selected
    // text, are left alone. The files are posted inside the handler, because a drop's data can be
    // read only while its event is being handled.
    return R"js((() => {
  const webview = window.chrome && window.chrome.webview;
  if (!webview || typeof webview.postMessageWithAdditionalObjects !== "function") return;
  const carriesFiles = (event) => Array.from((event.dataTransfer && event.dataTransfer.types) || []).includes("Files");
  window.addEventListener("dragover", (event) => {
    if (carriesFiles(event)) event.preventDefault();
  }, true);
  window.addEventListener("drop", (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    const files = event.dataTransfer.files;
    if (files.length === 0) return;
    webview.postMessageWithAdditionalObjects(
      JSON.stringify({ drop: { x: event.clientX, y: event.clientY } }), files);
  }, true);
})();
)js";
}

bool decide_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args,
                                const desktop::AppOrigins& origins, Platform& platform) {
    CoTaskString uri;
    BOOL by_user = FALSE;
    // When the address or the user flag cannot be read, the rule cannot be applied, so the
    // navigation is cancelled.
    if (FAILED(args->get_Uri(uri.put())) || FAILED(args->get_IsUserInitiated(&by_user))) {
        args->put_Cancel(TRUE);
        return false;
    }
    const std::string url = uri.utf8();
    const auto decision = desktop::decide_navigation(origins, url, by_user != FALSE);
    if (decision == desktop::Navigation::Allow) return true;
    // Cancelled before the browser is tried, so the app's page stays in the window whether or not
    // the link opens.
    args->put_Cancel(TRUE);
    if (decision == desktop::Navigation::OpenInBrowser) {
        // No page call waits on a clicked link: the user is told in the native box instead.
        if (const auto opened = platform.open_url(url); !opened) {
            platform.message(opened.error(), [](const Reply&) {});
        }
    }
    return false;
}

}  // namespace tvrl::desktop::win32
