// The stored session and the token answer: whatever the store or the server holds, decoding
// gives a pair or nothing, and a stored pair survives writing it back.
#include <cstdint>
#include <string_view>

#include "api/tokens.hpp"
#include "check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto stored = tvrl::api::decode_stored_tokens(text)) {
        const auto again =
            tvrl::api::decode_stored_tokens(tvrl::api::encode_stored_tokens(*stored));
        FUZZ_CHECK(again && *again == *stored);
    }
    if (const auto answer = tvrl::api::decode_token_response(text)) {
        const tvrl::api::Tokens pair{answer->access_token, answer->refresh_token};
        FUZZ_CHECK(tvrl::api::decode_stored_tokens(tvrl::api::encode_stored_tokens(pair)) == pair);
    }
    return 0;
}
