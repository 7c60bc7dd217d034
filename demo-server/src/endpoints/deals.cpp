#include "access.hpp"
#include "catalogue.hpp"
#include "endpoints.hpp"

namespace tvrl::demo {
namespace {

// A deal is reached through its object's manager, with the scope the role gives on objects.
Answer list(Request& call) {
    Where where;
    restrict_to_scope(where, call.user, "objects.view", "d.manager_id");
    if (auto status = call.code_filter("status", codes::deal_statuses)) {
        where.add("d.status = ?", {*status});
    }
    if (auto manager = call.id_filter("manager")) where.add("d.manager_id = ?", {*manager});
    return call.db().with([&](Connection& db) {
        // The totals come from the same statement as the rows, so they always describe them.
        json items = db.rows(
            "SELECT d.id, d.object_id AS objectId, o.title AS objectTitle, d.deal_type AS "
            "dealType, d.amount, d.manager_id AS managerId, u.display_name AS managerName, "
            "f.name AS officeName, d.status, d.closed_at AS closedAt, COUNT(*) OVER () AS "
            "matching, COALESCE(SUM(d.amount) OVER (), 0) AS matchingSum FROM deals d JOIN "
            "objects o ON o.id = d.object_id LEFT JOIN users u ON u.id = d.manager_id LEFT JOIN "
            "offices f ON f.id = u.office_id" +
                where.sql() + " ORDER BY d.created_at DESC, d.id DESC",
            where.params());
        json totals = {{"count", 0}, {"sum", 0}};
        if (!items.empty())
            totals = {{"count", items[0]["matching"]}, {"sum", items[0]["matchingSum"]}};
        for (auto& item : items) {
            item.erase("matching");
            item.erase("matchingSum");
        }
        return json{{"items", std::move(items)}, {"totals", std::move(totals)}};
    });
}

}  // namespace

void register_deals(Router& router) {
    router.get("/api/v1/deals", list);
}

}  // namespace tvrl::demo
