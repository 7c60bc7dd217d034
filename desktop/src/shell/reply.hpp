#pragma once
// What an operation gives back to the page: a JSON value, or one plain text that rejects the
// page's promise as it stands.

#include <functional>
#include <string>
#include <utility>
#include <variant>

#include "api/api_client.hpp"

namespace tvrl::shell {

using Json = api::Json;

class Reply {
  public:
    static Reply success(Json value) { return Reply(std::move(value)); }
    static Reply failure(std::string text) { return Reply(std::move(text)); }

    bool ok() const { return std::holds_alternative<Json>(state_); }
    const Json& value() const& { return std::get<Json>(state_); }
    Json&& value() && { return std::get<Json>(std::move(state_)); }
    const std::string& error() const { return std::get<std::string>(state_); }

    // The frame the page-side bridge unpacks: {"ok":true,"value":…} or {"ok":false,"error":"…"}.
    std::string to_frame() const;

  private:
    explicit Reply(Json value) : state_(std::move(value)) {}
    explicit Reply(std::string text) : state_(std::move(text)) {}
    std::variant<Json, std::string> state_;
};

// Hands an operation's reply back to its caller; called exactly once, on the main thread.
using Completion = std::function<void(Reply)>;

}  // namespace tvrl::shell
