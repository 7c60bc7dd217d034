// The analytics figures, recomputed here from the stored rows for each scope of the roles.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "access_table.hpp"
#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;
using tvrl::demo::Connection;

// The analytics path has no placeholder and the rows have no `sees`, so neither the list nor the
// owner field is ever used.
const Records kNone{"", ""};
const AccessCase kAnalyticsAccess[] = {
    read_row("AnalyticsViewerReads", "viewer@tvrl-demo.ru", "/api/v1/analytics", kNone, 200),
    read_row("AnalyticsAssistantReadsNot", "lebedeva@tvrl-demo.ru", "/api/v1/analytics", kNone,
             403),
};
INSTANTIATE_TEST_SUITE_P(Analytics, AccessTable, ::testing::ValuesIn(kAnalyticsAccess),
                         access_case_name);

// Which responsible members' records a level of a permission reaches, read from the stored roles.
class Reach {
  public:
    // The user must exist, as the row is read without a check. The left join still gives a row
    // when the role has no entry for the key; its level is then null and counts as 0.
    Reach(Connection& db, std::int64_t me, const std::string& key) : me_(me) {
        const auto row = db.row(
            "SELECT rp.level, u.office_id FROM users u LEFT JOIN role_permissions rp ON "
            "rp.role_id = u.role_id AND rp.perm_key = ? WHERE u.id = ?",
            {key, me});
        level_ = (*row)["level"].is_number() ? (*row)["level"].get<int>() : 0;
        const json& office = (*row)["office_id"];
        // Without an office the set stays empty, so level 2 reaches no more than the member's own
        // records. With one, the set includes the member too.
        if (!office.is_number()) return;
        for (const auto& u :
             db.rows("SELECT id FROM users WHERE office_id = ?", {office.get<std::int64_t>()})) {
            office_.insert(u["id"].get<std::int64_t>());
        }
    }
    int level() const { return level_; }
    // Level 3 covers everything, level 2 the office, and any other level the member's own records.
    // That includes level 0, so a caller for whom 0 means no access has to look at level() first.
    bool covers(const json& member) const {
        if (level_ == 3) return true;
        // A record nobody answers for is in reach of the office level.
        if (!member.is_number()) return level_ == 2 && !office_.empty();
        const auto id = member.get<std::int64_t>();
        return id == me_ || (level_ == 2 && office_.contains(id));
    }

  private:
    std::int64_t me_;
    int level_ = 0;
    std::set<std::int64_t> office_;
};

using Pairs = std::map<std::string, std::pair<std::int64_t, std::int64_t>>;

// The figures, computed row by row in C++ rather than by the server's aggregates.
json recompute(Connection& db, std::int64_t me) {
    // The two permissions can have different levels, so the general figures and the per-manager
    // table are each counted in their own scope.
    const Reach basic(db, me, "analytics.view_basic");
    const Reach team(db, me, "analytics.view_per_manager");
    const std::int64_t now = tvrl::demo::now_seconds();
    // The week is a rolling span of seven times 24 hours up to now, compared as a full UTC
    // timestamp. Text comparison works because ISO dates of one format sort by time.
    const std::string week_ago = tvrl::demo::iso_utc(now - 7 * 86400);
    // Moscow is three hours ahead of UTC, so 22:30 UTC on 1 March already gives 2 March. The first
    // ten characters are the date.
    const std::string today = tvrl::demo::iso_utc(now + 3 * 3600).substr(0, 10);
    // Both end days are counted, so going back 29 days makes 30 in all.
    const std::string month_ago = tvrl::demo::iso_utc(now + 3 * 3600 - 29 * 86400).substr(0, 10);

    std::int64_t active = 0, views = 0, leads_week = 0, total = 0, won = 0, open_tasks = 0;
    std::map<std::string, std::int64_t> by_status;
    // Each pair holds the number of leads first and the won ones among them second.
    Pairs by_source, per_manager;
    std::map<std::int64_t, bool> object_in_scope;
    for (const auto& o : db.rows(
             "SELECT id, status, COALESCE(assigned_manager_id, created_by_id) AS m FROM objects")) {
        const bool mine = basic.covers(o["m"]);
        // Recorded for objects of any status, since the view rows carry only an object id: views
        // of an object that is not Active still count, although the object itself does not. This
        // pass has to come before the one over the views.
        object_in_scope[o["id"].get<std::int64_t>()] = mine;
        active += mine && o["status"] == "Active";
    }
    for (const auto& v : db.rows("SELECT object_id, day, views FROM object_views")) {
        // An object id that the first pass did not meet gets false from the map, so its views are
        // left out.
        if (object_in_scope[v["object_id"].get<std::int64_t>()] &&
            v["day"].get<std::string>() >= month_ago && v["day"].get<std::string>() <= today) {
            views += v["views"].get<std::int64_t>();
        }
    }
    for (const auto& l : db.rows("SELECT l.status, l.source, l.created_at, l.assigned_manager_id "
                                 "AS m, u.display_name AS name FROM leads l LEFT JOIN users u ON "
                                 "u.id = l.assigned_manager_id")) {
        const bool is_won = l["status"] == "Won";
        // Counted before the check of the basic scope below, which would drop leads that only the
        // team permission reaches. A lead without a manager has no name from the left join and
        // gets no row in the table, though it can still count in the totals.
        if (team.level() > 0 && team.covers(l["m"]) && l["name"].is_string()) {
            auto& row = per_manager[l["name"].get<std::string>()];
            ++row.first;
            row.second += is_won;
        }
        if (!basic.covers(l["m"])) continue;
        ++total;
        won += is_won;
        leads_week += l["created_at"].get<std::string>() >= week_ago;
        // A missing key starts at 0, here and in the funnel below, where a status with no leads
        // therefore gives 0. A status outside the four funnel steps still counts in the total.
        ++by_status[l["status"].get<std::string>()];
        auto& source = by_source[l["source"].get<std::string>()];
        ++source.first;
        source.second += is_won;
    }
    for (const auto& t : db.rows("SELECT status, assigned_to_user_id AS m FROM tasks")) {
        const std::string s = t["status"];
        open_tasks += basic.covers(t["m"]) && (s == "New" || s == "InProgress" || s == "Postponed");
    }
    // The JSON library stores the maps of pairs as objects of two-element arrays, such as {"Site":
    // [5, 2]}, which the test reads back with get<Pairs>().
    json result = {
        {"kpis",
         {{"activeObjects", active},
          {"leadsWeek", leads_week},
          {"views30d", views},
          {"totalLeads", total},
          {"wonLeads", won},
          {"openTasks", open_tasks}}},
        {"funnel",
         {{{"name", "Новые"}, {"count", by_status["New"]}},
          {{"name", "В работе"}, {"count", by_status["InProgress"]}},
          {{"name", "Показ назначен"}, {"count", by_status["Scheduled"]}},
          {{"name", "Успех"}, {"count", by_status["Won"]}}}},
        {"bySource", by_source},
    };
    // Left out altogether at level 0, where covers() would still accept the member's own leads.
    if (team.level() > 0) result["perManager"] = per_manager;
    return result;
}

// Brings the server's rows into the same form as the recomputed map, keyed by name or source. The
// order of the rows is lost on the way, so it needs a check of its own.
Pairs pairs(const json& rows, const char* key, const char* count, const char* won) {
    Pairs out;
    for (const auto& r : rows) {
        out[r[key].get<std::string>()] = {r[count].get<std::int64_t>(), r[won].get<std::int64_t>()};
    }
    return out;
}

class Analytics : public SharedServerTest {};

TEST_F(Analytics, EveryFigureMatchesTheStoredRowsInTheMembersScope) {
    struct Case {
        std::string who;
        bool team;  // may compare the team: the per-manager table is sent
    };
    const Case cases[] = {{"owner@tvrl-demo.ru", true},
                          {"viewer@tvrl-demo.ru", true},
                          {"head@tvrl-demo.ru", true},
                          {"manager@tvrl-demo.ru", false}};
    auto db = sample_db();
    json owners;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        const auto r = api.get("/api/v1/analytics", token(c.who));
        ASSERT_EQ(r.status, 200) << r.raw;
        const json expected = recompute(db, member_id(c.who));
        EXPECT_EQ(r.body["kpis"], expected["kpis"]);
        EXPECT_EQ(r.body["funnel"], expected["funnel"]);
        EXPECT_EQ(pairs(r.body["bySource"], "source", "total", "won"),
                  expected["bySource"].get<Pairs>());
        // Largest source first.
        for (std::size_t i = 1; i < r.body["bySource"].size(); ++i) {
            // Equal totals may stand in either order.
            EXPECT_GE(r.body["bySource"][i - 1]["total"], r.body["bySource"][i]["total"]);
        }
        // Checked in both directions: the table must be there for those who may compare the team
        // and absent for the manager.
        EXPECT_EQ(r.body.contains("perManager"), c.team);
        if (c.team) {
            EXPECT_EQ(pairs(r.body["perManager"], "name", "leads", "won"),
                      expected["perManager"].get<Pairs>());
        }
        // Kept for the checks after the loop, because equal figures prove little when both sides
        // are zero.
        if (c.who.starts_with("owner")) owners = r.body;
    }
    // The sample gives every figure something to count.
    for (const auto& [key, value] : owners["kpis"].items()) EXPECT_GT(value, 0) << key;
    EXPECT_GE(owners["perManager"].size(), 4u);
}

// Views of the last 30 days: today and the 29 days before it, by the calendar in Moscow; the
// realtor's dashboard and his analytics give the one figure.
TEST_F(Analytics, ViewsCountTheLastThirtyMoscowDaysOnBothScreens) {
    const std::string realtor = token("manager@tvrl-demo.ru");
    const auto created = api.post(
        "/api/v1/objects",
        {{"title", "Объект для просмотров"}, {"propertyType", "Apartment"}, {"dealType", "Sale"}},
        realtor);
    ASSERT_EQ(created.status, 201) << created.raw;
    const std::int64_t id = created.body["id"];
    // Asks both screens anew at each call, so it serves for the state before and after the rows
    // are added.
    const auto views = [&] {
        const auto analytics = api.get("/api/v1/analytics", realtor);
        const auto dashboard = api.get("/api/v1/dashboard", realtor);
        return std::pair{analytics.body["kpis"]["views30d"].get<std::int64_t>(),
                         dashboard.body["kpis"]["myObjectViews30"].get<std::int64_t>()};
    };
    const auto [analytics_before, dashboard_before] = views();
    // Views already stored for the realtor are part of both figures, so the test compares the
    // growth and not the totals.
    EXPECT_EQ(analytics_before, dashboard_before);
    // Moscow's date, whatever the time of day in UTC.
    const std::int64_t moscow = tvrl::demo::now_seconds() + 3 * 3600;
    const auto day = [&](int back) {
        return tvrl::demo::iso_utc(moscow - back * 86400).substr(0, 10);
    };
    auto db = sample_db();
    // Each day gets its own power of ten, so the growth shows which days were counted: today 1,
    // the 29th day back 10, the 30th back 100 and tomorrow 1000. Only the first two belong to the
    // period, which makes 11; a period one day too long would give 111.
    for (const auto& [back, count] : {std::pair{0, 1}, {29, 10}, {30, 100}, {-1, 1000}}) {
        db.run("INSERT INTO object_views (object_id, day, views) VALUES (?, ?, ?)",
               {id, day(back), std::int64_t{count}});
    }
    const auto [analytics_after, dashboard_after] = views();
    // Removed before the figures are compared, so the made-up views do not stay in the database
    // the other tests share. The object itself remains.
    db.run("DELETE FROM object_views WHERE object_id = ?", {id});
    EXPECT_EQ(analytics_after - analytics_before, 11);
    EXPECT_EQ(dashboard_after - dashboard_before, 11);
}

TEST_F(Analytics, ScopedFiguresAreAPartOfTheAgencys) {
    const auto all = api.get("/api/v1/analytics", token("owner@tvrl-demo.ru")).body;
    const auto own = api.get("/api/v1/analytics", token("manager@tvrl-demo.ru")).body;
    const auto office = api.get("/api/v1/analytics", token("head@tvrl-demo.ru")).body;
    // Strictly less, so a scope that was ignored and returned the whole agency's leads would fail;
    // the next check rules out an empty scope passing in its place.
    EXPECT_LT(own["kpis"]["totalLeads"], all["kpis"]["totalLeads"]);
    EXPECT_GT(own["kpis"]["totalLeads"], 0);
    EXPECT_LT(office["kpis"]["totalLeads"], all["kpis"]["totalLeads"]);
    // Equality is allowed here, since the manager's leads may be all that the office has.
    EXPECT_LE(own["kpis"]["totalLeads"], office["kpis"]["totalLeads"]) << "same office";
    EXPECT_LT(office["perManager"].size(), all["perManager"].size());
}

}  // namespace
