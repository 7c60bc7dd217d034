#include "api/tokens.hpp"

#include "api/json.hpp"

namespace tvrl::api {

std::string encode_stored_tokens(const Tokens& tokens) {
    const nlohmann::ordered_json secret = {{"access", tokens.access}, {"refresh", tokens.refresh}};
    return dump_lossy(secret);
}

namespace {

// The two string members of a JSON object, or nothing when either is missing or not a string.
std::optional<Tokens> string_pair(const nlohmann::json& object, const char* first,
                                  const char* second) {
    if (!object.is_object()) return std::nullopt;
    const auto a = object.find(first);
    const auto b = object.find(second);
    if (a == object.end() || b == object.end() || !a->is_string() || !b->is_string()) {
        return std::nullopt;
    }
    return Tokens{a->get<std::string>(), b->get<std::string>()};
}

}  // namespace

std::optional<Tokens> decode_stored_tokens(std::string_view secret) {
    return string_pair(parse_json<nlohmann::json>(secret), "access", "refresh");
}

std::optional<TokenResponse> decode_token_response(std::string_view body) {
    const auto parsed = parse_json<nlohmann::json>(body);
    auto tokens = string_pair(parsed, "accessToken", "refreshToken");
    if (!tokens) return std::nullopt;
    TokenResponse response{std::move(tokens->access), std::move(tokens->refresh), std::nullopt};
    if (const auto expires = parsed.find("expiresIn"); expires != parsed.end()) {
        // Non-negative integers parse as unsigned; fractions, negatives, null and text do not.
        if (!expires->is_number_unsigned()) return std::nullopt;
        response.expires_in = expires->get<std::uint64_t>();
    }
    return response;
}

}  // namespace tvrl::api
