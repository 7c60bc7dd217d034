// The deal list: filters, totals over exactly the rows shown, the scope of each role.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "access_table.hpp"
#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

// Checks the deal list against itself and against the sample database. Access rows compare what
// each role sees, filter cases recompute the totals from the returned rows, and the last test
// looks up each deal's object and manager in SQL. The list is read whole, with no paging, so sums
// and counts taken from its items can be held against the totals directly.
class Deals : public SharedServerTest {};

const Records kDeals{"/api/v1/deals", "managerId"};

// Deals follow the scope of objects.view: everything for owners, realtors and the viewer, the
// office for office heads and assistants.
const AccessCase kDealAccess[] = {
    list_row("DealsOwnerListsAll", "owner@tvrl-demo.ru", kDeals, Scope::All),
    list_row("DealsViewerListsAll", "viewer@tvrl-demo.ru", kDeals, Scope::All),
    list_row("DealsManagerListsAll", "manager@tvrl-demo.ru", kDeals, Scope::All),
    list_row("DealsHeadListsOffice", "head@tvrl-demo.ru", kDeals, Scope::Office),
    list_row("DealsOtherHeadListsOffice", "volkov@tvrl-demo.ru", kDeals, Scope::Office),
    list_row("DealsAssistantListsOffice", "lebedeva@tvrl-demo.ru", kDeals, Scope::Office),
};
// The table test comes from the shared header; this runs it over the rows above and names each run
// through access_case_name.
INSTANTIATE_TEST_SUITE_P(Deals, AccessTable, ::testing::ValuesIn(kDealAccess), access_case_name);

TEST_F(Deals, TotalsDescribeExactlyTheMatchingDeals) {
    const std::string t = token("owner@tvrl-demo.ru");
    const std::int64_t manager = member_id("manager@tvrl-demo.ru");
    const std::string by_manager = std::to_string(manager);
    // An empty status or a manager_id of 0 means that the rows are not checked for that property,
    // not that the value is expected.
    struct Case {
        std::string query;
        std::string status;       // every row has it, when set
        std::int64_t manager_id;  // every row has it, when not 0
    };
    // The last row sends both filters with empty values, which must be accepted like filters that
    // were left out.
    const Case cases[] = {
        {"", "", 0},
        {"?status=Open", "Open", 0},
        {"?status=Completed", "Completed", 0},
        {"?status=Cancelled", "Cancelled", 0},
        {"?manager=" + by_manager, "", manager},
        {"?status=Completed&manager=" + by_manager, "Completed", manager},
        {"?status=&manager=", "", 0},
    };
    const auto all = api.get("/api/v1/deals", t).body;
    std::size_t by_status = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto r = api.get("/api/v1/deals" + c.query, t);
        ASSERT_EQ(r.status, 200) << r.raw;
        const json& items = r.body["items"];
        // Recomputed from the rows themselves, so a total taken over more deals than are shown is
        // noticed. Rows without a numeric amount add nothing.
        double sum = 0;
        for (const auto& item : items) {
            if (!c.status.empty()) {
                EXPECT_EQ(item["status"], c.status);
            }
            if (c.manager_id != 0) {
                EXPECT_EQ(item["managerId"], c.manager_id);
            }
            if (item["amount"].is_number()) sum += item["amount"].get<double>();
        }
        EXPECT_EQ(r.body["totals"]["count"], items.size());
        // The sums are floating point, so half a unit of difference is tolerated.
        EXPECT_NEAR(r.body["totals"]["sum"].get<double>(), sum, 0.5);
        // Picks the three cases filtered by status alone. The manager case would count completed
        // deals twice, and the case with empty values would add the whole list.
        if (c.query.starts_with("?status=") && c.manager_id == 0 && !c.status.empty()) {
            EXPECT_FALSE(items.empty()) << "the sample has deals of every status";
            by_status += items.size();
        }
    }
    // If the three lists together are as long as the unfiltered one, each deal has one of these
    // statuses and no status is left out.
    EXPECT_EQ(by_status, all["items"].size()) << "the statuses partition the list";
}

TEST_F(Deals, NoMatchGivesZeroTotalsAndBadFiltersAreRefused) {
    const std::string t = token("owner@tvrl-demo.ru");
    // The viewer carries no records, so no deal is hers.
    const auto none =
        api.get("/api/v1/deals?manager=" + std::to_string(member_id("viewer@tvrl-demo.ru")), t);
    ASSERT_EQ(none.status, 200) << none.raw;
    EXPECT_TRUE(none.body["items"].empty());
    // An empty result still carries totals, with 0 for the sum and not null.
    EXPECT_EQ(none.body["totals"], (json{{"count", 0}, {"sum", 0}}));
    // An unknown status, a manager that is not a number and a negative one are all refused, where
    // ignoring them would return unfiltered deals.
    for (const char* query : {"?status=Won", "?manager=abc", "?manager=-3"}) {
        expect_detail(api.get(std::string("/api/v1/deals") + query, t), 400);
    }
}

TEST_F(Deals, EveryDealNamesAnObjectOfTheAgencyAndItsManagersOffice) {
    const auto r = api.get("/api/v1/deals", token("owner@tvrl-demo.ru"));
    ASSERT_EQ(r.status, 200);
    ASSERT_GE(r.body["items"].size(), 10u);
    auto db = sample_db();
    for (const auto& deal : r.body["items"]) {
        SCOPED_TRACE(deal.dump());
        // The title in the answer has to match the object's own row, which also proves that
        // objectId points to an existing object.
        const auto object = db.row("SELECT title FROM objects WHERE id = ?",
                                   {deal["objectId"].get<std::int64_t>()});
        ASSERT_TRUE(object.has_value());
        EXPECT_EQ(deal["objectTitle"], (*object)["title"]);
        // The left join keeps a manager who has no office, so such a deal would be compared with a
        // null office name instead of failing the lookup.
        const auto manager = db.row(
            "SELECT u.display_name, f.name FROM users u LEFT JOIN offices f ON f.id = u.office_id "
            "WHERE u.id = ?",
            {deal["managerId"].get<std::int64_t>()});
        ASSERT_TRUE(manager.has_value());
        EXPECT_EQ(deal["managerName"], (*manager)["display_name"]);
        EXPECT_EQ(deal["officeName"], (*manager)["name"]);
        EXPECT_TRUE(deal["dealType"] == "Sale" || deal["dealType"] == "Rent");
        // Works in both directions: an open deal has no closing date, and a deal in any other
        // status must have one.
        EXPECT_EQ(deal["closedAt"].is_null(), deal["status"] == "Open");
    }
}

}  // namespace
