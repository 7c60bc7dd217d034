/*
 * Checks the texts a user sees when an API call fails, and the result type that carries either a
 * value or an error. The first test covers how each kind of ApiError is displayed. The
 * parameterized suite then feeds one status and body to both message functions, so that their
 * differing fallbacks stand side by side. The compile-time checks and the last test cover how a
 * Result is built from text and how its value is moved out.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

#include "api/api_error.hpp"
#include "api/json.hpp"
#include "api/result.hpp"

using tvrl::api::ApiError;
using tvrl::api::Json;

// Network, JSON and keychain errors put a prefix before the detail, while message() shows its text
// untouched, so text from the server reaches the user as written.
TEST(ApiError, DisplayTexts) {
    EXPECT_EQ(ApiError::network("timeout").display_text(), "сеть: timeout");
    EXPECT_EQ(ApiError::json("bad").display_text(), "разбор JSON: bad");
    EXPECT_EQ(ApiError::unauthorized().display_text(), "не авторизован");
    EXPECT_EQ(ApiError::message("Готово").display_text(), "Готово");
    EXPECT_EQ(ApiError::keychain("locked").display_text(), "keychain: locked");
}

struct RefusalCase {
    long status;
    const char* body;
    const char* general;   // server_error_message
    const char* download;  // download_error_message
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
inline void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.status << " " << c.body;
}

class RefusalRule : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalRule, GivesTheMessage) {
    const auto& c = GetParam();
    EXPECT_EQ(tvrl::api::server_error_message(c.status, c.body), c.general);
    EXPECT_EQ(tvrl::api::download_error_message(c.status, c.body), c.download);
}

// In these rows detail wins over title, and title over message. A detail that is not a string ends
// the search: with a null detail and message "M" the general text is the whole body, not "M". The
// download text passes on neither message nor the raw body, so those rows fall back to the status
// code.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RefusalRule,
    testing::Values(
        RefusalCase{404, "", "Ошибка 404", "Ошибка 404"},
        RefusalCase{404, "  \r\n\t ", "Ошибка 404", "Ошибка 404"},
        RefusalCase{404, "\xC2\xA0\xE3\x80\x80", "Ошибка 404", "Ошибка 404"},  // NBSP, ideographic
        RefusalCase{400, R"({"title":"T","detail":"D"})", "D", "D"},
        RefusalCase{400, R"({"message":"M","title":"T"})", "T", "T"},
        RefusalCase{404, R"({"message":"M"})", "M", "Ошибка 404"},
        RefusalCase{422, R"({"detail":[{"loc":"x"}]})", R"({"detail":[{"loc":"x"}]})",
                    "Ошибка 422"},
        RefusalCase{422, R"({"detail":null,"message":"M"})", R"({"detail":null,"message":"M"})",
                    "Ошибка 422"},
        // A blank reason counts as absent: the next key, then the body, then the code.
        RefusalCase{409, R"({"detail":""})", R"({"detail":""})", "Ошибка 409"},
        RefusalCase{409, R"({"detail":" \n","title":"T"})", "T", "T"},
        RefusalCase{422, R"({"title":"","message":"M"})", "M", "Ошибка 422"},
        RefusalCase{500, R"({"title":"\u00a0"})", R"({"title":"\u00a0"})", "Ошибка 500"},
        RefusalCase{403, R"(["detail"])", R"(["detail"])", "Ошибка 403"},
        RefusalCase{500, "<html>\n<b>Oops</b></html>\n", "<html>\n<b>Oops</b></html>\n",
                    "Ошибка 500"},
        RefusalCase{502, " Bad gateway ", " Bad gateway ", "Ошибка 502"}));

using TextResult = tvrl::api::Result<Json, std::string>;
// A text that could be either a value or an error is never silently taken for one of them, while
// the API client's errors still convert as they are.
static_assert(!std::is_convertible_v<std::string, TextResult>);
static_assert(std::is_convertible_v<ApiError, tvrl::api::Result<Json>>);

TEST(Result, TextFailuresAreMarkedAndValuesMoveOut) {
    const std::string text(64, 'x');  // past any in-place string buffer, so a copy would show
    TextResult value{Json(text)};
    const TextResult failed = tvrl::api::failure(text);
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(value.value(), text);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), text);

    // The address is taken before the move, because the source string may be empty afterwards. An
    // equal address in the moved-out value proves that the heap buffer changed hands instead of
    // being copied.
    const char* bytes = value.value().get_ref<const std::string&>().data();
    const Json out = std::move(value).value();
    EXPECT_EQ(out.get_ref<const std::string&>().data(), bytes);
}
