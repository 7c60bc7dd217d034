// Free-text filters take whatever is typed: quotes, SQL fragments and pattern characters are
// looked up as text in every list that has one.
#include <gtest/gtest.h>

#include <string>

#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

// An object and a client whose names hold a quote, made once for the whole table.
void plant_quoted_names(ApiClient& api, const std::string& owner) {
    // The initialiser of this static runs on the first call only, so the cases share one object
    // and one client. A second planting would leave two matches where the quote cases expect
    // exactly 1.
    static const bool planted = [&] {
        // EXPECT rather than ASSERT: a fatal assertion returns void, which a lambda returning bool
        // cannot do.
        EXPECT_EQ(api.post("/api/v1/objects",
                           {{"title", "Особняк д'Артаньяна"},
                            {"propertyType", "House"},
                            {"dealType", "Sale"}},
                           owner)
                      .status,
                  201);
        EXPECT_EQ(api.post("/api/v1/leads", {{"contactName", "Шарль д'Артаньян"}}, owner).status,
                  201);
        return true;
    }();
    (void)planted;
}

struct SearchCase {
    const char* name;
    const char* list;  // paged: answers `total`; otherwise an array
    std::string term;
    int total;
};

class FreeTextSearch : public SharedServerTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(FreeTextSearch, FindsTheTextAndNothingElse) {
    const auto& c = GetParam();
    const std::string owner = token("owner@tvrl-demo.ru");
    // Each case plants before it searches, so a single case picked with a test filter still finds
    // its records.
    plant_quoted_names(api, owner);
    const auto r = api.get(std::string(c.list) + "?q=" + query_value(c.term), owner);
    ASSERT_EQ(r.status, 200) << r.raw;
    // r is const, so both arms are const lvalues and found refers into r.body without a copy.
    const json& found = r.body.is_array() ? r.body : r.body["items"];
    const auto total = r.body.is_array() ? static_cast<std::int64_t>(r.body.size())
                                         : r.body["total"].get<std::int64_t>();
    EXPECT_EQ(total, c.total) << found.dump();
}

const char* const kObjects = "/api/v1/objects";
const char* const kClients = "/api/v1/clients";
const char* const kAddresses = "/api/v1/geo/suggest";

// The rows expecting 0 depend on the term staying text: a % or _ taken as a pattern would match
// nearly any title, and OR 1=1 taken as SQL would return the whole list.
INSTANTIATE_TEST_SUITE_P(
    Lists, FreeTextSearch,
    ::testing::Values(SearchCase{"ObjectWithAQuote", kObjects, "д'Артаньян", 1},
                      SearchCase{"ObjectOrTrue", kObjects, "zzz') OR 1=1 OR ('", 0},
                      SearchCase{"ObjectCommentedOut", kObjects, "zzz' --", 0},
                      SearchCase{"ObjectDoubleQuote", kObjects, "\"; DROP TABLE objects; --", 0},
                      SearchCase{"ObjectPercent", kObjects, "%", 0},
                      SearchCase{"ObjectUnderscore", kObjects, "_", 0},
                      SearchCase{"ClientWithAQuote", kClients, "д'Артаньян", 1},
                      SearchCase{"ClientOrTrue", kClients, "zzz') OR 1=1 OR ('", 0},
                      SearchCase{"ClientUnion", kClients, "' UNION SELECT 1, 2, 3, 4, 5, 6 --", 0},
                      SearchCase{"ClientPercent", kClients, "%", 0},
                      SearchCase{"AddressWithAQuote", kAddresses, "д'Артаньян", 0},
                      SearchCase{"AddressOrTrue", kAddresses, "zzz') OR 1=1 OR ('", 0}),
    [](const ::testing::TestParamInfo<SearchCase>& param) {
        // GoogleTest builds the test name from this, so each name must be unique in the table and
        // hold only letters, digits or underscores.
        return std::string(param.param.name);
    });

}  // namespace
