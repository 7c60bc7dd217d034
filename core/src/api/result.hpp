#pragma once
// Every operation of the API client returns a value or an ApiError; nothing is thrown across it.

#include <utility>
#include <variant>

#include "api/api_error.hpp"

namespace tvrl::api {

template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::move(value)) {}         // NOLINT: implicit by design
    Result(ApiError error) : state_(std::move(error)) {}  // NOLINT: implicit by design

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<T>(state_); }
    const T& value() const& { return std::get<T>(state_); }
    T&& value() && { return std::get<T>(std::move(state_)); }
    const ApiError& error() const { return std::get<ApiError>(state_); }

  private:
    std::variant<T, ApiError> state_;
};

struct Done {};

// An operation that yields nothing on success.
using Status = Result<Done>;
inline Status ok() {
    return Done{};
}

}  // namespace tvrl::api
