#pragma once
// What an operation gives back to the page: a JSON value, or one plain text that rejects the
// page's promise as it stands. A success is the value itself; a failure is `api::failure(text)`.

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "api/api_client.hpp"
#include "api/result.hpp"

namespace tvrl::desktop {

using Json = api::Json;

// A success is JSON text: written from a tree where the host made the value (on the thread that
// made it), or a server's answer as it came, checked but never parsed into a tree and written
// again. The main thread only wraps it in the frame.
struct Reply : api::Result<api::JsonText, std::string> {
    using Result::Result;
    Reply(const Json& value) : Result(api::JsonText(value)) {}  // NOLINT: implicit by design
};

// A step of the shell that yields nothing on success, or the text that says why it failed.
using Outcome = api::Result<api::Done, std::string>;

// The frame the page-side bridge unpacks for its call `call_id`: {"id":"…","ok":true,"value":…}
// or {"id":"…","ok":false,"error":"…"}.
std::string to_frame(std::string_view call_id, const Reply& reply);

// Any result as the page receives it: the value moves into the reply (Done becomes null) and
// an ApiError becomes its display text.
template <class T, class E>
Reply to_reply(api::Result<T, E>&& result) {
    if (!result) {
        if constexpr (std::is_same_v<E, api::ApiError>) {
            return api::failure(result.error().display_text());
        } else {
            return api::failure(std::move(result).error());
        }
    }
    if constexpr (std::is_same_v<T, api::Done>) {
        return Json(nullptr);
    } else if constexpr (std::is_same_v<T, api::JsonText>) {
        return Reply(std::move(result).value());
    } else {
        return Json(std::move(result).value());
    }
}

// Hands an operation's reply back to its caller; called exactly once, on the main thread.
using Completion = std::function<void(Reply)>;

// Hands a reply frame to the page, on the main thread.
using PostFrame = std::function<void(const std::string& frame)>;

}  // namespace tvrl::desktop
