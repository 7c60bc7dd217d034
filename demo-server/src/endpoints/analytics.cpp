#include "access.hpp"
#include "endpoints.hpp"

namespace tvrl::demo {
namespace {

// The stages a lead passes through on its way to a deal, with their names on the screen.
constexpr std::pair<const char*, const char*> kFunnel[] = {{"New", "Новые"},
                                                           {"InProgress", "В работе"},
                                                           {"Scheduled", "Показ назначен"},
                                                           {"Won", "Успех"}};

std::int64_t count(Connection& db, std::string from, Where where, std::string condition,
                   SqlParams params = {}, std::string what = "COUNT(*)") {
    where.add(std::move(condition), std::move(params));
    return db.integer("SELECT " + what + " FROM " + from + where.sql(), where.params()).value_or(0);
}

}  // namespace

// Views are counted by the agency's days: the last 30 of them, today included, as the calendar
// in Moscow has them (UTC+3 the year round since 2014).
std::int64_t views_last_30_days(Connection& db, const Where& objects) {
    constexpr std::int64_t kAgencyUtcOffset = 3 * 3600;
    const std::int64_t now = now_seconds();
    const std::string today = iso_utc(now + kAgencyUtcOffset).substr(0, 10);
    const std::string first_day = iso_utc(now + kAgencyUtcOffset - 29 * 86400).substr(0, 10);
    return count(db, "object_views v JOIN objects o ON o.id = v.object_id", objects,
                 "v.day BETWEEN ? AND ?", {first_day, today}, "COALESCE(SUM(v.views), 0)");
}

namespace {

// The figures cover the records within the member's scope of basic analytics (a realtor's own,
// an office head's office); the per-manager table only for those who may compare the team.
Answer analytics(Request& call) {
    const Caller& me = call.user;
    Where leads, objects, tasks;
    restrict_to_scope(leads, me, "analytics.view_basic", "l.assigned_manager_id");
    // An object's author answers for it until it has a manager, as in the object list.
    restrict_to_scope(objects, me, "analytics.view_basic",
                      "COALESCE(o.assigned_manager_id, o.created_by_id)");
    restrict_to_scope(tasks, me, "analytics.view_basic", "t.assigned_to_user_id");
    std::optional<Where> managers;
    if (level(me, "analytics.view_per_manager") != Level::None) {
        managers.emplace();
        restrict_to_scope(*managers, me, "analytics.view_per_manager", "l.assigned_manager_id");
    }
    const std::int64_t now = now_seconds();
    const std::string week_ago = iso_utc(now - 7 * 86400);

    return call.db().with([&](Connection& db) {
        json kpis = {
            {"activeObjects", count(db, "objects o", objects, "o.status = 'Active'")},
            {"leadsWeek", count(db, "leads l", leads, "l.created_at >= ?", {week_ago})},
            {"views30d", views_last_30_days(db, objects)},
            {"totalLeads", count(db, "leads l", leads, "1")},
            {"wonLeads", count(db, "leads l", leads, "l.status = 'Won'")},
            {"openTasks",
             count(db, "tasks t", tasks, "t.status IN ('New', 'InProgress', 'Postponed')")},
        };
        json funnel = json::array();
        for (const auto& [status, name] : kFunnel) {
            funnel.push_back(
                {{"name", name},
                 {"count", count(db, "leads l", leads, "l.status = ?", {std::string(status)})}});
        }
        json result = {
            {"kpis", kpis},
            {"funnel", funnel},
            {"bySource",
             db.rows("SELECT l.source, COUNT(*) AS total, SUM(l.status = 'Won') AS "
                     "won FROM leads l" +
                         leads.sql() + " GROUP BY l.source ORDER BY total DESC, l.source",
                     leads.params())},
        };
        if (managers) {
            result["perManager"] = db.rows(
                "SELECT u.display_name AS name, COUNT(*) AS leads, SUM(l.status = 'Won') AS won "
                "FROM leads l JOIN users u ON u.id = l.assigned_manager_id" +
                    managers->sql() + " GROUP BY u.id ORDER BY leads DESC, name, u.id",
                managers->params());
        }
        return result;
    });
}

}  // namespace

void register_analytics(Router& router) {
    router.get("/api/v1/analytics", analytics);
}

}  // namespace tvrl::demo
