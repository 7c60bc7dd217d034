/*
 * Answers the home screen with eight figures about the calling member and the ten newest leads
 * that member may see. The figures are tied to the member's own id whatever their role, while the
 * recent leads follow the scope of leads.view, so a member may see leads in the list that the
 * figures do not count. Everything is read within one use of the connection.
 */
#include "access.hpp"
#include "endpoints.hpp"

namespace tvrl::demo {

void register_dashboard(Router& router) {
    router.get("/api/v1/dashboard", [](Request& request) -> Answer {
        const Caller& me = request.user;
        const std::int64_t now = now_seconds();
        const std::string now_iso = iso_utc(now);
        // A rolling window of 604800 seconds back from now, not a calendar week.
        const std::string week_ago = iso_utc(now - 7 * 86400);

        // Recent leads follow the same visibility as the lead list; without it, there are none.
        Where visible;
        // Without the permission the filter stays unset, and the query below must then be skipped:
        // an empty filter would select every lead.
        const bool sees_leads = level(me, "leads.view") != Level::None;
        if (sees_leads) restrict_to_scope(visible, me, "leads.view", "assigned_manager_id");

        // The member's objects as their own analytics has them: an author answers for an object
        // until it has a manager.
        Where mine;
        // The alias o is required because views_last_30_days joins objects under that name. The
        // object counts below look at assigned_manager_id alone, so an author's object without a
        // manager adds to the views but not to those counts.
        mine.add("COALESCE(o.assigned_manager_id, o.created_by_id) = ?", {me.id});

        return request.db().with([&](Connection& db) {
            auto count = [&](std::string_view sql, SqlParams params) {
                return db.integer(sql, params).value_or(0);
            };
            json kpis = {
                {"myActiveObjects",
                 count("SELECT COUNT(*) FROM objects WHERE assigned_manager_id = ? AND status = "
                       "'Active'",
                       {me.id})},
                {"myNewLeads",
                 count(
                     "SELECT COUNT(*) FROM leads WHERE assigned_manager_id = ? AND status = 'New'",
                     {me.id})},
                {"myInProgressLeads",
                 count("SELECT COUNT(*) FROM leads WHERE assigned_manager_id = ? AND status = "
                       "'InProgress'",
                       {me.id})},
                {"myOpenTasks",
                 count("SELECT COUNT(*) FROM tasks WHERE assigned_to_user_id = ? AND status IN "
                       "('New', 'InProgress', 'Postponed')",
                       {me.id})},
                {"myOverdueTasks",
                 count("SELECT COUNT(*) FROM tasks WHERE assigned_to_user_id = ? AND status IN "
                       "('New', 'InProgress', 'Postponed') AND due_at IS NOT NULL AND due_at < ?",
                       {me.id, now_iso})},
                {"myDraftObjects",
                 count("SELECT COUNT(*) FROM objects WHERE assigned_manager_id = ? AND status = "
                       "'Draft'",
                       {me.id})},
                {"myLeadsWeek",
                 count("SELECT COUNT(*) FROM leads WHERE assigned_manager_id = ? AND created_at >= "
                       "?",
                       {me.id, week_ago})},
                {"myObjectViews30", views_last_30_days(db, mine)},
            };
            // The filter is spliced in after the table name and brings its own WHERE, or nothing
            // for an unrestricted scope. The id settles the order of leads created in the same
            // second, so the cut at ten stays stable.
            json recent =
                sees_leads ? db.rows(
                                 "SELECT id, contact_name AS contactName, phone, "
                                 "email, source, status, assigned_manager_id AS "
                                 "assignedManagerId, object_id AS objectId, "
                                 "created_at AS createdAt FROM leads" +
                                     visible.sql() + " ORDER BY created_at DESC, id DESC LIMIT 10",
                                 visible.params())
                           : json::array();
            return json{{"kpis", kpis}, {"recentLeads", recent}};
        });
    });
}

}  // namespace tvrl::demo
