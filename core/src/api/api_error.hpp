#pragma once

#include <string>
#include <string_view>

namespace tvrl::api {

// The one error value of the API client. Its display text is all the interface ever sees of it.
class ApiError {
  public:
    enum class Kind { Network, Json, Unauthorized, Message, Keychain };

    static ApiError network(std::string description) {
        return {Kind::Network, std::move(description)};
    }
    static ApiError json(std::string description) { return {Kind::Json, std::move(description)}; }
    static ApiError unauthorized() { return {Kind::Unauthorized, {}}; }
    static ApiError message(std::string text) { return {Kind::Message, std::move(text)}; }
    static ApiError keychain(std::string description) {
        return {Kind::Keychain, std::move(description)};
    }

    Kind kind() const { return kind_; }
    std::string display_text() const;

  private:
    ApiError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

// The message of a refused (non-2xx) answer to an ordinary request or an upload.
std::string server_error_message(long status, std::string_view body);

// The narrower rule for refused downloads: only `detail` and `title`, never the raw body.
std::string download_error_message(long status, std::string_view body);

}  // namespace tvrl::api
