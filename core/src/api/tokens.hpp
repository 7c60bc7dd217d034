#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvrl::api {

// The session: opaque bearer tokens, never inspected.
struct Tokens {
    std::string access;
    std::string refresh;
    bool operator==(const Tokens&) const = default;
};

// The answer of login and renewal.
struct TokenResponse {
    std::string access_token;
    std::string refresh_token;
    std::optional<std::uint64_t> expires_in;  // read and ignored
};

// The credential-store secret: exactly {"access":"…","refresh":"…"}.
std::string encode_stored_tokens(const Tokens& tokens);
// Any JSON object with string `access` and `refresh` (other keys ignored); otherwise nothing.
std::optional<Tokens> decode_stored_tokens(std::string_view secret);
// Strict: both tokens strings, `expiresIn` absent or a non-negative integer.
std::optional<TokenResponse> decode_token_response(std::string_view body);

}  // namespace tvrl::api
