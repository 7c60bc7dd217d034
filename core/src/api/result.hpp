#pragma once
// Every operation of the API client, and every outcome that crosses the host's seam, returns a
// value or an error; nothing is thrown across it. The API client's error is ApiError; the shell's
// is a plain text, shown to the user as it stands.

#include <concepts>
#include <type_traits>
#include <utility>
#include <variant>

#include "api/api_error.hpp"

namespace tvrl::api {

// An error marked as one. A Json value and an error text are both made from a string, so where
// the two could be confused a failure is spelled `failure(text)`, never left to a conversion.
template <class E>
struct Failure {
    E error;
};

template <class E>
Failure<std::decay_t<E>> failure(E&& error) {
    return {std::forward<E>(error)};
}

template <class T, class E = ApiError>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
    template <class G>
    requires std::constructible_from<E, G> Result(Failure<G> failure)  // NOLINT: implicit by design
        : state_(std::in_place_index<1>, std::move(failure.error)) {}
    // A bare error reads as a failure only where it cannot be taken for a value.
    Result(E error)  // NOLINT: implicit by design
        requires(!std::is_convertible_v<E, T> && !std::is_convertible_v<T, E>)
        : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const E& error() const& { return std::get<1>(state_); }
    E&& error() && { return std::get<1>(std::move(state_)); }

  private:
    std::variant<T, E> state_;
};

struct Done {};

// An operation that yields nothing on success.
using Status = Result<Done>;
inline Status ok() {
    return Done{};
}

}  // namespace tvrl::api
