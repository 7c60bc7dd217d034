#include "host/page_scripts.hpp"

namespace tvrl::desktop {

namespace {

// window.tvrl.invoke(command, args) → Promise. Resolves with the command's JSON value; rejects
// with a plain string, never an Error, because the interface shows String(reason).
constexpr std::string_view kBridge = R"js((() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.tvrl;
  if (!handler || window.tvrl) return;
  const token = "@TOKEN@";
  const post = handler.postMessage.bind(handler);
  const asText = (reason) =>
    typeof reason === "string" ? reason : String((reason && reason.message) || reason);
  function invoke(command, args) {
    let message;
    try {
      message = JSON.stringify({ token, command: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject("неверные аргументы «" + String(command) + "»: " + asText(error));
    }
    return Promise.resolve()
      .then(() => post(message))
      .then(
        (frame) => {
          const reply = JSON.parse(frame);
          if (reply.ok) return reply.value;
          throw String(reply.error);
        },
        (reason) => {
          throw asText(reason);
        },
      );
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
    const std::string_view placeholder = "@TOKEN@";
    script.replace(script.find(placeholder), placeholder.size(), token);
    return script;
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
