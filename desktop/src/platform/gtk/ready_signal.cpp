#include "platform/gtk/ready_signal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/gtk/gobject_ptr.hpp"

namespace tvrl::desktop::gtk {

namespace {

constexpr const char* kHandler = "tvrlReady";

// A mark counts once its element exists, is enabled, and the frame showing it has been painted
// (a frame callback, then a task after it), which is when a user could act on it.
constexpr const char* kScript = R"js((() => {
  const marks = [["login", "form input[type=password]"], ["dashboard", ".kpi"]];
  const seen = new Set();
  const post = (name) => window.webkit.messageHandlers.tvrlReady.postMessage(name);
  const observer = new MutationObserver(() => check());
  function check() {
    for (const [name, selector] of marks) {
      const element = seen.has(name) ? null : document.querySelector(selector);
      if (!element || element.disabled) continue;
      seen.add(name);
      requestAnimationFrame(() => setTimeout(() => post(name), 0));
    }
    if (seen.size === marks.length) observer.disconnect();
  }
  observer.observe(document, { childList: true, subtree: true, attributes: true });
  check();
})();)js";

int ready_fd() {
    const char* text = std::getenv("TVRL_READY_FD");
    if (text == nullptr) return -1;
    const std::string_view view(text);
    int fd = -1;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), fd);
    if (error != std::errc{} || end != view.data() + view.size() || fd < 0) return -1;
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return -1;  // not open; web processes never inherit it
    return fd;
}

void on_ready(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer fd) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    const GCharPtr name(jsc_value_to_string(value));
    const std::string line = std::string(name.get()) + "\n";
    // One short line to a pipe is written whole; a reader that has gone away is no concern here.
    [[maybe_unused]] const auto written = write(GPOINTER_TO_INT(fd), line.data(), line.size());
}

}  // namespace

void install_ready_signal(WebKitUserContentManager* content) {
    const int fd = ready_fd();
    if (fd < 0) return;
    g_signal_connect(content, (std::string("script-message-received::") + kHandler).c_str(),
                     G_CALLBACK(on_ready), GINT_TO_POINTER(fd));
    webkit_user_content_manager_register_script_message_handler(content, kHandler);
    WebKitUserScript* script =
        webkit_user_script_new(kScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace tvrl::desktop::gtk
