// The WebView2 pieces of the Windows window, driven with fakes of the view's interfaces (no
// WebView2 runtime can run here): our own COM objects' reference counts, the app's files answered
// from the asset table, the page's messages, and the navigation rule.
#include <gtest/gtest.h>

#include <memory>

#include "fake_platform.hpp"
#include "host/bridge.hpp"
#include "platform/win32/webview.hpp"

namespace tvrl::desktop::win32 {
namespace {

// These tests hand stack-built fakes to the window's own functions, then read what the fakes
// recorded and whether their reference counts are back at one. The real callback and options
// objects are checked the other way round, by counting references on them directly. A request,
// message or navigation enters as a fake's address and text, and leaves as a response, a reply
// frame, a drop or a cancel flag. Tables of cases feed the parameterised suites, and the origins
// below decide in each of them what counts as the app.
const desktop::AppOrigins kOrigins({"https://tvrl.example"});

// COM interfaces have no virtual destructor; the fakes live on the stack and are never deleted
// through one.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A fake of one interface, made on the stack: it counts references without freeing itself, so a
// test can check that every reference taken was given back.
template <class Interface>
class Fake : public Interface {
  public:
    // Knows IUnknown alone. A fake that has to be found under its own interface id overrides this
    // and falls back to it for the rest.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown) {
            *object = this;
            // COM's rule: a pointer handed out carries a reference that the caller releases.
            // Without this the caller's Release would take the count below the one it started
            // with.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        // The out pointer is nulled before failing, as COM requires, so a caller that releases
        // whatever it got has nothing to release.
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    // The one stands for the test's own hold on the object. Balanced use ends at one again; a leak
    // leaves more, one Release too many leaves zero.
    ULONG references = 1;
};

// The captured shared_ptr is moved into the function, which makes the callback its only owner. The
// weak_ptr therefore expires exactly when the function is destroyed, and so shows from outside
// whether the last Release freed it.
TEST(WebViewCom, CallbacksCountTheirReferencesAndFreeTheirFunctionWithTheLast) {
    auto captured = std::make_shared<int>(7);
    std::weak_ptr<int> alive = captured;
    int calls = 0;
    {
        auto handler = make_callback<ICoreWebView2WebMessageReceivedEventHandler>(
            IID_ICoreWebView2WebMessageReceivedEventHandler,
            [captured = std::move(captured), &calls](ICoreWebView2*,
                                                     ICoreWebView2WebMessageReceivedEventArgs*) {
                calls += *captured;
                return S_OK;
            });
        // Filled through a raw QueryInterface, so the reference it holds is the one the callback
        // itself added.
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(handler->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.put())),
                  S_OK);
        const auto same = handler.query<ICoreWebView2WebMessageReceivedEventHandler>(
            IID_ICoreWebView2WebMessageReceivedEventHandler);
        EXPECT_TRUE(same);
        // A refused query yields an empty pointer and must add no reference, or the count below
        // would be 5.
        EXPECT_FALSE(handler.query<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler));
        EXPECT_EQ(handler->AddRef(), 4U);  // ours, unknown's, same's and this one
        EXPECT_EQ(handler->Release(), 3U);
        // Null arguments are fine here because the function ignores both; it only adds the
        // captured 7 to calls.
        EXPECT_EQ(handler->Invoke(nullptr, nullptr), S_OK);
        EXPECT_EQ(calls, 7);
        EXPECT_FALSE(alive.expired());
    }
    // The three pointers have gone out of scope and taken the count from 3 to 0. A reference
    // leaked by any query above would keep the function, and with it the captured value, alive.
    EXPECT_TRUE(alive.expired());
}

// Reads the options through the interface's own getters, as the view would, and then checks that
// reading left the count alone.
TEST(WebViewCom, EnvironmentOptionsHoldWhatTheViewReadsAndCountReferences) {
    auto options = make_environment_options(L"--remote-debugging-port=9222", L"ru-RU");
    // Takes the getter as a pointer to member, so one helper serves each string property. A fresh
    // CoTaskString receives the string on each call, so no value is left over from the call
    // before.
    const auto read =
        [&](HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*get)(LPWSTR*)) {
            CoTaskString value;
            EXPECT_EQ((options.get()->*get)(value.put()), S_OK);
            return value.utf8();
        };
    EXPECT_EQ(read(&ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments),
              "--remote-debugging-port=9222");
    EXPECT_EQ(read(&ICoreWebView2EnvironmentOptions::get_Language), "ru-RU");
    // The runtime the SDK's interfaces were made for, as the SDK's header names it.
    EXPECT_EQ(read(&ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion),
              api::to_utf8(TVRL_WEBVIEW2_BROWSER_VERSION));
    // Starts as TRUE so that the getter has to write FALSE; one that returned S_OK without
    // touching the value would fail.
    BOOL single_sign_on = TRUE;
    EXPECT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&single_sign_on), S_OK);
    EXPECT_FALSE(single_sign_on);
    // Null is accepted and reads back as an empty string, not as a failure or the old "ru-RU".
    EXPECT_EQ(options->put_Language(nullptr), S_OK);
    EXPECT_EQ(read(&ICoreWebView2EnvironmentOptions::get_Language), "");
    // A count of 2 here means that only the test's own reference existed before, so none of the
    // calls above kept one.
    EXPECT_EQ(options->AddRef(), 2U);
    EXPECT_EQ(options->Release(), 1U);
}

struct ResponseCase {
    std::string uri;
    std::optional<std::string> path;  // the asset answered; nothing: not the app's request
};

// GoogleTest finds this by the argument's type and uses it to show the parameter; otherwise it
// would print the struct's raw bytes.
void PrintTo(const ResponseCase& c, std::ostream* out) {
    *out << c.uri;
}

class AppResponses : public testing::TestWithParam<ResponseCase> {};

// Whether there is an answer at all is compared first, in both directions. Only then are status,
// headers and body compared with what the table itself serves for the expected path, so the test
// needs no copy of the embedded files and holds when they change.
TEST_P(AppResponses, ComeFromTheAssetTableForTheAppsOriginOnly) {
    const desktop::AssetTable assets(desktop::embedded_files());
    const auto response = app_response(assets, kOrigins, GetParam().uri);
    ASSERT_EQ(response.has_value(), GetParam().path.has_value());
    // Cases outside the app end here; their path is empty and must not be dereferenced below.
    if (!response) return;
    const auto expected = assets.serve(*GetParam().path);
    ASSERT_TRUE(expected);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->reason, L"OK");
    // A single header line without a closing line break.
    EXPECT_EQ(response->headers, L"Content-Type: " + api::to_utf16(expected.value().content_type));
    EXPECT_EQ(response->body, expected.value().bytes);
}

// Query and fragment play no part in the lookup, an empty path means the index page, and the host
// is compared without regard to case. An unknown path under the app's origin gets the index page
// with status 200, not a 404. A host that merely begins with the app's, or the right host over
// http, is another origin and gets no answer.
INSTANTIATE_TEST_SUITE_P(
    Requests, AppResponses,
    testing::Values(ResponseCase{"https://tvrl.example/index.html", "/index.html"},
                    ResponseCase{"https://tvrl.example/", "/index.html"},
                    ResponseCase{"https://tvrl.example", "/index.html"},
                    ResponseCase{"https://tvrl.example/index.html?v=2#/leads/4", "/index.html"},
                    ResponseCase{"https://TVRL.example/logo.svg", "/logo.svg"},
                    ResponseCase{"https://tvrl.example/no/such/file.js", "/index.html"},
                    ResponseCase{"https://tvrl.example.evil.ru/index.html", std::nullopt},
                    ResponseCase{"http://tvrl.example/index.html", std::nullopt},
                    ResponseCase{"https://crm.tavrel.ru/photos/1.jpg", std::nullopt}));

// The path is found but its bytes cannot be unpacked. The request still belongs to the app, so it
// is answered with a 500 and a text, which differs from the empty result for a foreign address.
TEST(AppResponses, SayWhatIsWrongWhenTheTableIsBroken) {
    static constexpr desktop::EmbeddedFile kBroken[] = {{"/index.html", "not zlib", 20}};
    const auto response =
        app_response(desktop::AssetTable(kBroken), kOrigins, "https://tvrl.example/index.html");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 500);
    EXPECT_FALSE(response->body.empty());
}

// Gives out its address as a fresh copy in COM task memory, which the caller has to free. The
// setters and the headers answer E_NOTIMPL, so code that came to depend on them would meet a
// failure here instead of an invented value.
class FakeRequest final : public Fake<ICoreWebView2WebResourceRequest> {
  public:
    explicit FakeRequest(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
        return co_task_copy(L"GET", method);
    }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
    // Success with a null stream stands for a request without a body, as a GET has.
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        *content = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders**) override {
        return E_NOTIMPL;
    }

  private:
    std::wstring uri_;
};

// Serves only as an identity and a reference count: what the response would contain is recorded by
// FakeEnvironment when it is made.
class FakeResponse final : public Fake<ICoreWebView2WebResourceResponse> {
  public:
    HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }
};

// Makes responses as the view's environment does, and remembers what it was given.
class FakeEnvironment final : public Fake<ICoreWebView2Environment> {
  public:
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
        return E_NOTIMPL;
    }
    // Drains the stream at once, so the test compares plain bytes and has no need to keep the
    // stream.
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(
        IStream* content, int status_code, LPCWSTR reason_phrase, LPCWSTR header_lines,
        ICoreWebView2WebResourceResponse** made) override {
        status = status_code;
        reason = reason_phrase;
        headers = header_lines;
        // One environment may answer several requests; without this the bodies would run together.
        body.clear();
        char chunk[4096];
        ULONG got = 0;
        // At the end of a stream Read may still report success, so the zero count is what ends the
        // loop. A body of 5000 bytes comes as 4096, then 904, then 0.
        while (SUCCEEDED(content->Read(chunk, sizeof chunk, &got)) && got > 0)
            body.append(chunk, got);
        // This reference belongs to the caller. When the caller has released it, the count is 1
        // again, which the test checks.
        response.AddRef();
        *made = &response;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
        ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
        return E_NOTIMPL;
    }

    // Each call hands out this same object, and the fields below describe the latest call only.
    FakeResponse response;
    int status = 0;
    std::wstring reason;
    std::wstring headers;
    std::string body;
};

// Carries one request in and remembers the response put on it.
class FakeRequestedArgs final : public Fake<ICoreWebView2WebResourceRequestedEventArgs> {
  public:
    explicit FakeRequestedArgs(std::wstring uri) : request_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        request_.AddRef();
        *request = &request_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse**) override {
        return E_NOTIMPL;
    }
    // Keeps the bare pointer without a reference, unlike a real holder, so the response's count
    // afterwards shows only what the tested function took and gave back. The pointer is used for
    // comparison.
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        answered = response;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT*) override {
        return E_NOTIMPL;
    }

    FakeRequest request_;
    // Still null after the call means that no response was put, which is how the foreign request
    // is told apart.
    ICoreWebView2WebResourceResponse* answered = nullptr;
};

// Follows one request the whole way: address read from the arguments, asset looked up, response
// made by the environment and put back on the arguments. The query in the address must not disturb
// the lookup.
TEST(WebViewRequests, AreAnsweredFromTheAssetTableWithTheirContentType) {
    const desktop::AssetTable assets(desktop::embedded_files());
    FakeEnvironment environment;
    FakeRequestedArgs args(L"https://tvrl.example/index.html?x=1");
    ASSERT_EQ(serve_app_request(&environment, &args, assets, kOrigins), S_OK);
    const auto page = assets.serve("/index.html");
    ASSERT_TRUE(page);
    // The very object the environment made has to be the one put on the arguments, not merely one
    // like it.
    EXPECT_EQ(args.answered, &environment.response);
    EXPECT_EQ(environment.status, 200);
    EXPECT_EQ(environment.headers, L"Content-Type: " + api::to_utf16(page.value().content_type));
    EXPECT_EQ(environment.body, page.value().bytes);
    // The response was handed on and the request given back: nothing held past the call.
    EXPECT_EQ(environment.response.references, 1U);
    EXPECT_EQ(args.request_.references, 1U);

    // A foreign address is no error: the call still returns S_OK and simply puts no response.
    FakeRequestedArgs foreign(L"https://crm.tavrel.ru/photos/1.jpg");
    ASSERT_EQ(serve_app_request(&environment, &foreign, assets, kOrigins), S_OK);
    EXPECT_EQ(foreign.answered, nullptr);  // the view fetches it as usual
}

// A message with its sender's address. Its QueryInterface is the base one, so it refuses the newer
// arguments interface with additional objects, and the receiver has to cope with plain messages of
// this kind.
class FakeMessageArgs final : public Fake<ICoreWebView2WebMessageReceivedEventArgs> {
  public:
    FakeMessageArgs(std::wstring source, std::optional<std::wstring> text)
        : source_(std::move(source)), text_(std::move(text)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        return co_task_copy(source_, source);
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        if (!text_) {
            *text = nullptr;
            return E_INVALIDARG;  // what the view answers for a message that is no string
        }
        return co_task_copy(*text_, text);
    }

  private:
    std::wstring source_;
    std::optional<std::wstring> text_;
};

// A message and the reply it should bring. An empty text is a message that is no string; an empty
// frame means that nothing may be sent back.
struct WebMessageCase {
    std::wstring source;
    std::optional<std::wstring> text;
    std::optional<std::string> frame;
};

void PrintTo(const WebMessageCase& c, std::ostream* out) {
    *out << api::to_utf8(c.source);
}

class WebMessages : public testing::TestWithParam<WebMessageCase> {};

// The bridge knows a single command that answers true, so a reply shows that the message passed
// the sender check, was parsed and was run. A message taken for a drop fails the test.
TEST_P(WebMessages, ReachTheBridgeWithTheSendersAddress) {
    FakePlatform platform;
    Bridge bridge(
        {{"auth_status", RunsOn::MainThread,
          [](const Arguments&) -> Action { return computed([] { return Json(true); }); }}},
        kOrigins, "s3cret", platform.main_thread_post());
    FakeMessageArgs args(GetParam().source, GetParam().text);
    // Stays empty unless the reply callback runs. It is read right after the call, so the reply
    // has to come before receive_web_message returns.
    std::optional<std::string> frame;
    EXPECT_EQ(receive_web_message(
                  &args, bridge, kOrigins, [&](const std::string& f) { frame = f; },
                  [](desktop::Drop) { ADD_FAILURE() << "not a drop"; }),
              S_OK);
    EXPECT_EQ(frame, GetParam().frame);
    EXPECT_EQ(args.references, 1U);
}

// Carries the same token the bridge in the test is built with, so where it goes unanswered the
// sender's address is the reason. The reply repeats the id, by which the page can match it to its
// call.
const std::wstring kCall = LR"({"token":"s3cret","id":"w.1","command":"auth_status","args":{}})";

// An unknown command from the app's page gets an error frame with its id. The same valid call from
// another origin, even from a host that begins with the app's, gets no frame at all, and neither
// does a message that is no string. The call returns S_OK in each case.
INSTANTIATE_TEST_SUITE_P(
    Senders, WebMessages,
    testing::Values(
        WebMessageCase{L"https://tvrl.example/index.html", kCall,
                       R"({"id":"w.1","ok":true,"value":true})"},
        // Russian text survives the UTF-16 channel.
        WebMessageCase{L"https://tvrl.example/index.html",
                       LR"({"token":"s3cret","id":"w.2","command":"нет_такой","args":{}})",
                       R"({"id":"w.2","ok":false,"error":"команда «нет_такой» недоступна"})"},
        WebMessageCase{L"https://evil.example/", kCall, std::nullopt},
        WebMessageCase{L"https://tvrl.example.evil.ru/", kCall, std::nullopt},
        WebMessageCase{L"https://tvrl.example/index.html", std::nullopt, std::nullopt}));

// One dropped file, known to the receiver only by its path.
class FakeFile final : public Fake<ICoreWebView2File> {
  public:
    explicit FakeFile(std::wstring path) : path_(std::move(path)) {}
    // The collection hands its items out as plain IUnknown, so the receiver has to ask for the
    // file interface; the base version would refuse it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_ICoreWebView2File) {
            *object = this;
            AddRef();
            return S_OK;
        }
        return Fake::QueryInterface(iid, object);
    }
    HRESULT STDMETHODCALLTYPE get_Path(LPWSTR* path) override { return co_task_copy(path_, path); }

  private:
    std::wstring path_;
};

// The list of objects attached to a drop message. It owns the files by value and gives out counted
// pointers into its vector.
class FakeObjects final : public Fake<ICoreWebView2ObjectCollectionView> {
  public:
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override {
        *count = static_cast<UINT32>(files.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, IUnknown** value) override {
        // An index past the end fails before the out pointer is written.
        if (index >= files.size()) return E_INVALIDARG;
        files[index].AddRef();
        *value = &files[index];
        return S_OK;
    }
    // To be filled before the message is delivered: growing the vector moves its elements and
    // would leave pointers already given out dangling.
    std::vector<FakeFile> files;
};

// The drop script's message: the point as text, the dropped files as additional objects.
class FakeDropArgs final : public Fake<ICoreWebView2WebMessageReceivedEventArgs2> {
  public:
    FakeDropArgs(std::wstring source, std::wstring text)
        : source_(std::move(source)), text_(std::move(text)) {}
    // The newer arguments interface derives from the older one, so a single pointer serves both
    // ids.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_ICoreWebView2WebMessageReceivedEventArgs2 ||
            iid == IID_ICoreWebView2WebMessageReceivedEventArgs) {
            *object = this;
            AddRef();
            return S_OK;
        }
        return Fake::QueryInterface(iid, object);
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        return co_task_copy(source_, source);
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        return co_task_copy(text_, text);
    }
    HRESULT STDMETHODCALLTYPE
    get_AdditionalObjects(ICoreWebView2ObjectCollectionView** value) override {
        // The receiver has to give this reference back; the drop test checks it on the collection
        // as well as on each file.
        objects.AddRef();
        *value = &objects;
        return S_OK;
    }
    FakeObjects objects;

  private:
    std::wstring source_;
    std::wstring text_;
};

// Delivers the same drop from the app's page and from a foreign one, so the sender is the only
// difference between the two runs.
TEST(WebViewDrops, HandTheLocalFilesAndThePointOverOnlyFromTheAppsPage) {
    FakePlatform platform;
    Bridge bridge({}, kOrigins, "s3cret", platform.main_thread_post());
    // Builds new arguments for each call, delivers them, checks the reference counts and returns
    // the drops that arrived. A reply frame fails the test, since a drop is not a command.
    const auto drop = [&](const std::wstring& source) {
        FakeDropArgs args(source, LR"({"drop":{"x":120,"y":340.5}})");
        args.objects.files.emplace_back(L"C:\\Users\\Анна\\фото.jpg");
        args.objects.files.emplace_back(L"\\\\server\\share\\план.pdf");  // another computer
        args.objects.files.emplace_back(L"D:\\отчёт.pdf");
        // A list and not a single value, so that a drop delivered twice would be noticed.
        std::vector<desktop::Drop> drops;
        EXPECT_EQ(
            receive_web_message(
                &args, bridge, kOrigins, [](const std::string& frame) { ADD_FAILURE() << frame; },
                [&](desktop::Drop d) { drops.push_back(std::move(d)); }),
            S_OK);
        // Checked on both runs, so a refused message has to return its references just as an
        // accepted one does.
        EXPECT_EQ(args.references, 1U);
        EXPECT_EQ(args.objects.references, 1U);
        for (const auto& file : args.objects.files) EXPECT_EQ(file.references, 1U);
        return drops;
    };
    // The fragment does not matter: the sender is judged by its origin.
    const auto dropped = drop(L"https://tvrl.example/index.html#/objects/3");
    ASSERT_EQ(dropped.size(), 1U);
    // The two drive paths remain in the order they were dropped. The network path is left out
    // without spoiling the rest of the drop.
    EXPECT_EQ(dropped[0].paths,
              (std::vector<std::string>{"C:\\Users\\Анна\\фото.jpg", "D:\\отчёт.pdf"}));
    EXPECT_EQ(dropped[0].x, 120);
    // The point keeps its fraction; a coordinate cut to a whole number would give 340.
    EXPECT_EQ(dropped[0].y, 340.5);
    EXPECT_TRUE(drop(L"https://evil.example/").empty());
}

// A navigation about to start. The cancel flag begins as FALSE, as if the view would go ahead, and
// changes only when the tested code calls put_Cancel.
class FakeNavigationArgs final : public Fake<ICoreWebView2NavigationStartingEventArgs> {
  public:
    FakeNavigationArgs(std::wstring uri, bool by_user) : uri_(std::move(uri)), by_user_(by_user) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* by_user) override {
        *by_user = by_user_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) override {
        *redirected = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        *cancel = cancelled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancelled = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        *id = 1;
        return S_OK;
    }
    BOOL cancelled = FALSE;

  private:
    std::wstring uri_;
    BOOL by_user_;
};

// An address, who started it and what should follow: whether the view goes there itself, and which
// addresses are passed on instead.
struct NavigationStartCase {
    std::wstring uri;
    bool by_user;
    bool goes_ahead;
    std::vector<std::string> opened;  // handed to the system's browser
};

void PrintTo(const NavigationStartCase& c, std::ostream* out) {
    *out << api::to_utf8(c.uri) << (c.by_user ? " (by the user)" : "");
}

class NavigationStarts : public testing::TestWithParam<NavigationStartCase> {};

// The decision shows in two places, the returned value and the cancel flag, and both must agree: a
// false result without the flag would let the view navigate all the same.
TEST_P(NavigationStarts, GoAheadOnlyOnTheAppAndSendClickedLinksToTheBrowser) {
    FakePlatform platform;
    FakeNavigationArgs args(GetParam().uri, GetParam().by_user);
    EXPECT_EQ(decide_navigation_starting(&args, kOrigins, platform), GetParam().goes_ahead);
    // The comparison turns the BOOL into a plain bool, so it can be matched with the case's own.
    EXPECT_EQ(args.cancelled == FALSE, GetParam().goes_ahead);
    EXPECT_EQ(platform.urls, GetParam().opened);
}

// The help page is opened in the browser only when the user asked for it; started by a script, it
// is just cancelled. A file address is not passed on even after a click. The app's host over http
// is not the app, so it is stopped too.
INSTANTIATE_TEST_SUITE_P(
    Uris, NavigationStarts,
    testing::Values(NavigationStartCase{L"https://tvrl.example/index.html", false, true, {}},
                    NavigationStartCase{
                        L"https://tavrel.ru/help", true, false, {"https://tavrel.ru/help"}},
                    NavigationStartCase{L"https://tavrel.ru/help", false, false, {}},
                    NavigationStartCase{L"file:///C:/Users/a/x.pdf", true, false, {}},
                    NavigationStartCase{L"http://tvrl.example/index.html", false, false, {}}));

// The link was clicked, so the opener is tried and fails. The navigation stays cancelled, and the
// opener's own text is shown exactly once.
TEST(NavigationStarts, AFailedOpenerIsToldInTheNativeBox) {
    FakePlatform platform;
    platform.opener_failure = "не удалось открыть «https://tavrel.ru/»: ошибка 2";
    FakeNavigationArgs args(L"https://tavrel.ru/", true);
    EXPECT_FALSE(decide_navigation_starting(&args, kOrigins, platform));
    EXPECT_EQ(platform.messages, std::vector<std::string>{platform.opener_failure});
}

TEST(StartFailures, TellWhatIsMissingAndHowToGetIt) {
    // Only "file not found" is taken for a missing runtime. Another failure, such as access
    // denied, must not send the user off to install something.
    EXPECT_TRUE(means_runtime_missing(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
    EXPECT_FALSE(means_runtime_missing(E_ACCESSDENIED));
    const auto runtime = start_failure_text({StartProblem::RuntimeMissing});
    EXPECT_NE(runtime.find("WebView2 Runtime"), std::string::npos);
    EXPECT_NE(start_failure_text({StartProblem::LoaderMissing}).find("WebView2Loader.dll"),
              std::string::npos);
    // A failure without a known remedy shows its HRESULT in hexadecimal: E_ACCESSDENIED is
    // 0x80070005.
    EXPECT_NE(start_failure_text({StartProblem::Failed, E_ACCESSDENIED}).find("0x80070005"),
              std::string::npos);
}

}  // namespace
}  // namespace tvrl::desktop::win32
