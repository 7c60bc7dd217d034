#include "host/page_scripts.hpp"

#include "host/bridge.hpp"

namespace tvrl::desktop {

namespace {

// window.tvrl.invoke(command, args) → Promise. Resolves with the command's JSON value; rejects
// with a plain string, never an Error, because the interface shows String(reason).
// The same script on both platforms: a message goes out over the platform's plain channel
// (WebKit's message handler, WebView2's chrome.webview) and its reply comes back as a separate
// frame carrying the call's id. Ids start with a random part of each document's own, so a late
// reply meant for the page before a reload never settles a call of the page after it.
constexpr std::string_view kBridge = R"js((() => {
  const webview = window.chrome && window.chrome.webview;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.tvrl;
  if ((!webview && !handler) || window.tvrl) return;
  const token = "@TOKEN@";
  const maxBytes = @MAX_BYTES@;
  const post = webview ? (message) => webview.postMessage(message) : (message) => handler.postMessage(message);
  const asText = (reason) =>
    typeof reason === "string" ? reason : String((reason && reason.message) || reason);
  const byteLength = (text) =>
    text.length * 3 <= maxBytes ? text.length : new TextEncoder().encode(text).length;
  const documentKey = Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(36)).join("");
  let calls = 0;
  const waiting = new Map();
  const settle = (text) => {
    let frame;
    try {
      frame = JSON.parse(text);
    } catch {
      return;
    }
    const call = frame && waiting.get(frame.id);
    if (!call) return;
    waiting.delete(frame.id);
    if (frame.ok) call.resolve(frame.value);
    else call.reject(String(frame.error));
  };
  if (webview) {
    webview.addEventListener("message", (event) => {
      if (typeof event.data === "string") settle(event.data);
    });
  } else {
    // The host's way back on WebKit: it calls this with each frame.
    Object.defineProperty(window, "__tvrlReply", { value: settle });
  }
  function invoke(command, args) {
    const id = documentKey + "." + ++calls;
    let message;
    try {
      message = JSON.stringify({ token, id, command: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject("неверные аргументы «" + String(command) + "»: " + asText(error));
    }
    if (byteLength(message) > maxBytes) {
      return Promise.reject("вызов отклонён: сообщение страницы больше 1 МиБ");
    }
    return new Promise((resolve, reject) => {
      waiting.set(id, { resolve, reject });
      try {
        post(message);
      } catch (reason) {
        waiting.delete(id);
        reject(asText(reason));
      }
    });
  }
  Object.defineProperty(window, "tvrl", {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)js";

// alert returns at once; confirm blocks the page until the user answers the native dialog,
// because callers use its answer as a plain condition.
constexpr std::string_view kDialog = R"js((() => {
  const nativeConfirm = window.confirm.bind(window);
  const invoke = window.tvrl && window.tvrl.invoke;
  window.alert = function alert(message) {
    const text = arguments.length ? String(message) : "";
    if (invoke) invoke("plugin:dialog|message", { message: text }).catch(() => {});
  };
  window.confirm = function confirm(message) {
    return nativeConfirm(arguments.length ? String(message) : "");
  };
})();
)js";

// Links go to http, https, mailto and tel addresses, or stay in the app's own origin; any other
// scheme (javascript:, data:, blob:, file:, …) neither runs nor navigates. The guard listens in
// the capture phase, so it sees a click before any handler of the page can.
constexpr std::string_view kLink = R"js((() => {
  const external = new Set(["http:", "https:", "mailto:", "tel:"]);
  const isOwn = (url) => url.protocol === location.protocol && url.host === location.host;
  const linkOf = (event) =>
    event.composedPath().find((node) => node instanceof Element && ["A", "AREA"].includes(node.tagName.toUpperCase()));
  const hrefOf = (link) =>
    link.getAttribute("href") ?? link.getAttributeNS("http://www.w3.org/1999/xlink", "href");
  const resolve = (href) => {
    try {
      return new URL(href, document.baseURI);
    } catch {
      return null;
    }
  };
  const guard = (event) => {
    const link = linkOf(event);
    if (!link) return;
    const href = hrefOf(link);
    if (href === null) return;
    const url = resolve(href);
    if (url && (external.has(url.protocol) || isOwn(url))) return;
    event.preventDefault();
  };
  window.addEventListener("click", guard, true);
  window.addEventListener("auxclick", guard, true);
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = linkOf(event);
    if (!link) return;
    const href = hrefOf(link);
    if (!href) return;
    const target = link.getAttribute("target");
    if (target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    const url = resolve(href);
    if (!url || !external.has(url.protocol)) return;
    event.preventDefault();
    if (window.tvrl) window.tvrl.invoke("plugin:opener|open_url", { url: url.href }).catch(() => {});
  });
})();
)js";

}  // namespace

std::string bridge_script(std::string_view token) {
    std::string script(kBridge);
    const auto fill = [&script](std::string_view placeholder, std::string_view value) {
        script.replace(script.find(placeholder), placeholder.size(), value);
    };
    fill("@TOKEN@", token);
    fill("@MAX_BYTES@", std::to_string(kMaxMessageBytes));
    return script;
}

std::string reply_script(std::string_view frame) {
    return "window.__tvrlReply(" + api::dump_lossy(api::Json(frame)) + ")";
}

std::string for_app_pages_only(std::string_view script, const AppOrigins& origins) {
    api::Json list = api::Json::array();
    for (const auto& origin : origins.list()) list.push_back(origin);
    return "if (window === window.top && " + list.dump() + ".includes(location.origin)) {\n" +
           std::string(script) + "}\n";
}

std::string_view dialog_script() {
    return kDialog;
}
std::string_view link_script() {
    return kLink;
}

std::vector<std::string> page_scripts(std::string_view token) {
    return {bridge_script(token), std::string(dialog_script()), std::string(link_script())};
}

}  // namespace tvrl::desktop
