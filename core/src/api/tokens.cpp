/*
 * Writes the token pair as JSON and reads it back from the credential store or a server's answer.
 * Both decoders pass the keys they need to object_members and then share string_pair, so a missing
 * or non-string token yields nothing rather than half a pair.
 */
#include "api/tokens.hpp"

#include "api/json.hpp"

namespace tvrl::api {

std::string encode_stored_tokens(const Tokens& tokens) {
    const Json secret = {{"access", tokens.access}, {"refresh", tokens.refresh}};
    return dump_lossy(secret);
}

namespace {

using Members = std::vector<std::pair<std::string, Json>>;

// The pointer leads into `members`, so it is valid only while that vector lives unchanged; null
// means the key is absent.
const Json* member(const Members& members, std::string_view key) {
    for (const auto& [name, value] : members) {
        if (name == key) return &value;
    }
    return nullptr;
}

// The two string members of a JSON object, or nothing when either is missing or not a string.
std::optional<Tokens> string_pair(const Members& members, std::string_view first,
                                  std::string_view second) {
    const Json* a = member(members, first);
    const Json* b = member(members, second);
    if (a == nullptr || b == nullptr || !a->is_string() || !b->is_string()) return std::nullopt;
    return Tokens{a->get<std::string>(), b->get<std::string>()};
}

}  // namespace

std::optional<Tokens> decode_stored_tokens(std::string_view secret) {
    const auto members = object_members(secret, {"access", "refresh"});
    if (!members) return std::nullopt;
    return string_pair(*members, "access", "refresh");
}

std::optional<TokenResponse> decode_token_response(std::string_view body) {
    const auto members = object_members(body, {"accessToken", "refreshToken", "expiresIn"});
    if (!members) return std::nullopt;
    auto tokens = string_pair(*members, "accessToken", "refreshToken");
    if (!tokens) return std::nullopt;
    TokenResponse response{std::move(tokens->access), std::move(tokens->refresh), std::nullopt};
    // An absent key leaves expires_in empty, but a present one of the wrong kind, such as 0.5,
    // rejects the whole answer even when both tokens are good.
    if (const Json* expires = member(*members, "expiresIn")) {
        // Non-negative integers parse as unsigned; fractions, negatives, null and text do not.
        if (!expires->is_number_unsigned()) return std::nullopt;
        response.expires_in = expires->get<std::uint64_t>();
    }
    return response;
}

}  // namespace tvrl::api
