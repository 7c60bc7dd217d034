// The signed-in member's dashboard.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

// Compares the dashboard of one signed-in manager with other views of the same data. The lead
// figures are checked against the lead list filtered to that member, and the recent leads for
// their order and fields.
class Dashboard : public SharedServerTest {};

TEST_F(Dashboard, DashboardCountsTheSignedInUsersOwnRecords) {
    const std::string email = "manager@tvrl-demo.ru";
    const std::string t = token(email);
    const std::int64_t me = member_id(email);
    auto r = api.get("/api/v1/dashboard", t);
    ASSERT_EQ(r.status, 200) << r.raw;
    for (const char* key : {"myActiveObjects", "myNewLeads", "myInProgressLeads", "myOpenTasks",
                            "myOverdueTasks", "myDraftObjects", "myLeadsWeek", "myObjectViews30"}) {
        // Fatal on purpose: figures from this list are read as integers further down.
        ASSERT_TRUE(r.body["kpis"][key].is_number_integer()) << key;
    }
    // The lead figures agree with the lead list filtered to the same member.
    for (auto [kpi, status] :
         {std::pair{"myNewLeads", "New"}, {"myInProgressLeads", "InProgress"}}) {
        // One row is requested because only total matters, and total counts the matches on every
        // page.
        auto list = api.get("/api/v1/leads?status=" + std::string(status) +
                                "&manager=" + std::to_string(me) + "&pageSize=1",
                            t);
        EXPECT_EQ(r.body["kpis"][kpi], list.body["total"]) << kpi;
    }
    // Guards against a dashboard of zeros, which would have the right types and yet show nothing.
    EXPECT_GT(
        r.body["kpis"]["myActiveObjects"].get<int>() + r.body["kpis"]["myOpenTasks"].get<int>(), 0);
    const auto& recent = r.body["recentLeads"];
    ASSERT_TRUE(recent.is_array());
    ASSERT_FALSE(recent.empty());
    // Each lead is compared with the one before it, newest first; equal times are allowed.
    for (std::size_t i = 1; i < recent.size(); ++i) {
        EXPECT_GE(recent[i - 1]["createdAt"].get<std::string>(),
                  recent[i]["createdAt"].get<std::string>());
    }
    for (const char* key : {"id", "contactName", "source", "status", "createdAt"}) {
        // The first lead stands for the rest, and the check above that the list is not empty makes
        // recent[0] valid.
        EXPECT_TRUE(recent[0].contains(key)) << key;
    }
}

}  // namespace
