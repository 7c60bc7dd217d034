#include "api/api_error.hpp"

#include "api/json.hpp"

#include "api/text.hpp"

namespace tvrl::api {

std::string ApiError::display_text() const {
    switch (kind_) {
        case Kind::Network:
            return "сеть: " + detail_;
        case Kind::Json:
            return "разбор JSON: " + detail_;
        case Kind::Unauthorized:
            return "не авторизован";
        case Kind::Message:
            return detail_;
        case Kind::Keychain:
            return "keychain: " + detail_;
    }
    return detail_;
}

namespace {

// A server's own text in the error line: a page of HTML or a stack trace would bury the line.
constexpr std::size_t kMaxReasonChars = 300;

std::string status_text(long status) {
    return "Ошибка " + std::to_string(status);
}

// The first of `keys` present in the body's JSON object, if that value is a string. A reason that
// is empty or only blanks counts as absent: a refusal must never show as an empty error line.
// Absent when the body is no object, none of the keys is there, or the first one is no string.
std::optional<std::string> reason_in_body(std::string_view body,
                                          std::initializer_list<std::string_view> keys) {
    const auto members = object_members(body, keys);
    if (!members) return std::nullopt;
    for (const std::string_view key : keys) {
        for (const auto& [name, value] : *members) {
            if (name != key) continue;
            if (!value.is_string()) return std::nullopt;
            auto reason = value.get<std::string>();
            if (!is_blank(reason)) return reason;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string server_error_message(long status, std::string_view body) {
    if (auto reason = reason_in_body(body, {"detail", "title", "message"})) {
        return cut_text(*reason, kMaxReasonChars);
    }
    if (!is_blank(body)) return cut_text(body, kMaxReasonChars);
    return status_text(status);
}

std::string download_error_message(long status, std::string_view body) {
    if (auto reason = reason_in_body(body, {"detail", "title"})) {
        return cut_text(*reason, kMaxReasonChars);
    }
    return status_text(status);
}

}  // namespace tvrl::api
