/*
 * Pins down the two JSON forms of a token pair: the stored one, written with fixed text and read
 * back leniently about key order and extra keys, and the server's answer, run through a table of
 * accepted and refused bodies.
 */
#include <gtest/gtest.h>

#include "api/tokens.hpp"

using namespace tvrl::api;

TEST(StoredTokens, EncodesExactlyTwoKeysInOrder) {
    // The quote inside the first token must come out escaped, or the stored text would not be
    // valid JSON.
    EXPECT_EQ(encode_stored_tokens({"a\"1", "r2"}), R"({"access":"a\"1","refresh":"r2"})");
}

TEST(StoredTokens, DecodesOnlyAnObjectWithTwoStrings) {
    EXPECT_EQ(decode_stored_tokens(R"({"refresh":"r","access":"a","x":1})"), (Tokens{"a", "r"}));
    for (const char* bad :
         {"", "null", "[]", R"({"access":"a"})", R"({"access":1,"refresh":"r"})", "{not json"}) {
        EXPECT_FALSE(decode_stored_tokens(bad)) << bad;
    }
}

struct TokenBody {
    const char* body;
    bool decodes;
};

inline void PrintTo(const TokenBody& c, std::ostream* os) {
    *os << c.body;
}

class TokenResponseDecoding : public testing::TestWithParam<TokenBody> {};

TEST_P(TokenResponseDecoding, IsStrict) {
    const auto decoded = decode_token_response(GetParam().body);
    EXPECT_EQ(decoded.has_value(), GetParam().decodes) << GetParam().body;
    // Refused bodies have no value to look into. Accepted ones must all carry the tokens A and R,
    // which any row added to the table has to keep to.
    if (decoded) {
        EXPECT_EQ(decoded->access_token, "A");
        EXPECT_EQ(decoded->refresh_token, "R");
    }
}

// expiresIn may be missing, but when present it must be a whole number from 0 up: 0 and 3600 pass,
// while 1.5, -1, null and "60" refuse the whole body.
INSTANTIATE_TEST_SUITE_P(
    Bodies, TokenResponseDecoding,
    testing::Values(TokenBody{R"({"accessToken":"A","refreshToken":"R"})", true},
                    TokenBody{R"({"accessToken":"A","refreshToken":"R","expiresIn":3600})", true},
                    TokenBody{R"({"accessToken":"A","refreshToken":"R","expiresIn":0,"x":[]})",
                              true},
                    TokenBody{R"({"accessToken":"A","refreshToken":"R","expiresIn":1.5})", false},
                    TokenBody{R"({"accessToken":"A","refreshToken":"R","expiresIn":-1})", false},
                    TokenBody{R"({"accessToken":"A","refreshToken":"R","expiresIn":null})", false},
                    TokenBody{R"({"accessToken":"A","refreshToken":"R","expiresIn":"60"})", false},
                    TokenBody{R"({"accessToken":"A"})", false},
                    TokenBody{R"({"accessToken":1,"refreshToken":"R"})", false},
                    TokenBody{"", false}, TokenBody{"[]", false}));
