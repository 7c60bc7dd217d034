#pragma once
// The application shell behind the platform seam: one window with a web view on the embedded
// start page, the page scripts, the IPC message channel and the native dialogs and opener.
// platform/gtk/ implements it with GTK 3 + WebKitGTK, platform/win32/ with WebView2.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "host/assets.hpp"
#include "host/bridge.hpp"
#include "host/close_guard.hpp"
#include "host/file_grants.hpp"
#include "host/grants.hpp"
#include "host/platform.hpp"
#include "host/recycle.hpp"

namespace tvrl::desktop {

#ifdef _WIN32
// WebView2 serves its own content only on http(s) origins: the app's is a name under the TLD
// reserved for examples (RFC 6761), which can never be a real site.
inline constexpr std::string_view kAppOrigin = "https://tvrl.example";
#else
// The scheme the embedded files are served under: the app's own origin is "tvrl://app".
inline constexpr std::string_view kAppScheme = "tvrl";
inline constexpr std::string_view kAppOrigin = "tvrl://app";
#endif

struct WindowSpec {
    std::string label;
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
};

struct ShellConfig {
    std::string app_name;
    std::string app_id;  // the application id: one running instance per id and user session
    std::string version;
    WindowSpec window;
    std::string geometry_file;  // the window's size and position between runs; none when empty
    std::string start_url;
    AppOrigins origins;
    std::vector<std::string> page_scripts;  // injected in this order at document start
    AssetTable assets;
    std::shared_ptr<FileGrants> files;  // what files dropped on the window are granted in
    std::shared_ptr<CloseGuard> close_guard =
        std::make_shared<CloseGuard>();  // the window's close asks the page through it
    RecyclePolicy recycle;               // when the web process is ended and the page reloaded
    bool automation = false;             // hand the web view to WebDriver (test builds only)
    std::string opener_log;              // test builds: record opener calls in this file instead
    std::string dialog_answers;          // test builds: answer the file dialogs from this file
    std::string notification_log;        // test builds: record notifications in this file instead
};

class Shell {
  public:
    virtual ~Shell() = default;
    virtual Platform& platform() = 0;
    // Opens the window on the start page and runs the event loop until the window is closed;
    // fails with a text when the window cannot be made.
    virtual Outcome run(Bridge& bridge) = 0;
};

// The program was already running: it was asked to show its window, and this start is over.
struct HandedOver {};

// The shell to run, or the sign that a running instance took over.
using Started = api::Result<std::variant<std::unique_ptr<Shell>, HandedOver>, std::string>;

// Starts the platform's toolkit and claims the application id; fails with a text that describes
// why it could not (no display, …).
Started start_shell(ShellConfig config, int& argc, char**& argv);

}  // namespace tvrl::desktop
