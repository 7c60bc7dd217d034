#pragma once

#include <string>
#include <string_view>

namespace tvrl::demo {

// An unguessable opaque token (256 random bits, base64url without padding).
std::string random_token();

// A temporary password to hand to a member: 12 random letters and digits without look-alikes.
std::string random_password();

// A token-shaped HMAC-SHA256 of `message` under `key`: the same inputs always give the same token.
std::string keyed_token(std::string_view key, std::string_view message);

// Lower-case hex SHA-256; tokens are stored only in this form.
std::string sha256_hex(std::string_view data);

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" with a fresh random salt.
std::string hash_password(std::string_view password);

// Constant-time comparison against a stored hash; a malformed stored value never matches.
bool verify_password(std::string_view password, std::string_view stored);

}  // namespace tvrl::demo
