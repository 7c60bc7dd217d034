/*
 * Turns a caller's permission levels into decisions: refuse the request, narrow a query, or let a
 * change through. The checks read the level from the caller's loaded permissions through one
 * lookup, and failures end in a 403. List queries get their scope as an SQL condition, while
 * single records and receivers are compared with the caller's id and office, querying the users
 * table only when the office matters. The last two functions compare levels as numbers, so the
 * order of the level values matters.
 */
#include "access.hpp"

#include "catalogue.hpp"

namespace tvrl::demo {
namespace {

// A key the catalogue doesn't know is shown as it is, so the refusal still names something.
std::string right_name(std::string_view key) {
    const Permission* p = find_permission(key);
    return p != nullptr ? std::string(p->group) + " — " + std::string(p->label) : std::string(key);
}

}  // namespace

void refuse_permission(std::string_view key) {
    refuse(403, "Недостаточно прав: нужно право «" + right_name(key) +
                    "». Обратитесь к администратору агентства.");
}

// A key absent from the caller's permissions counts as None, so a missing entry denies.
int level(const Caller& user, std::string_view key) {
    auto it = user.permissions.find(key);
    return it == user.permissions.end() ? Level::None : it->second;
}

void require(const Caller& user, std::string_view key) {
    if (level(user, key) == Level::None) refuse_permission(key);
}

void restrict_to_scope(Where& where, const Caller& user, std::string_view key,
                       std::string_view member_column) {
    // The column name becomes part of the SQL text, so it must come from code, never from request
    // input; the ids are bound as parameters.
    const std::string column(member_column);
    switch (level(user, key)) {
        case Level::All:
            return;
        case Level::Office:
            // A record nobody answers for (an incoming lead, a task left unassigned, the records
            // of a member who left) waits in the queue that office heads hand out.
            if (user.office_id) {
                where.add(column + " IN (SELECT id FROM users WHERE office_id = ?) OR " + column +
                              " = ? OR " + column + " IS NULL",
                          {*user.office_id, user.id});
                return;
            }
            [[fallthrough]];  // a member without an office reaches only their own records
        case Level::Own:
            where.add(column + " = ?", {user.id});
            return;
        default:
            refuse_permission(key);
    }
}

void require_on(Connection& db, const Caller& user, std::string_view key,
                std::optional<std::int64_t> member_id) {
    switch (level(user, key)) {
        case Level::All:
            return;
        case Level::Office:
            // A record without a responsible member passes here without a query. For user 7 of
            // office 2 and member 9 of office 3, the query finds no row, the Own case sees 9 is
            // not 7, and the request is refused.
            if (user.office_id &&
                (!member_id || db.integer("SELECT 1 FROM users WHERE id = ? AND office_id = ?",
                                          {*member_id, *user.office_id}))) {
                return;
            }
            [[fallthrough]];
        case Level::Own:
            if (member_id && *member_id == user.id) return;
            [[fallthrough]];
        default:
            refuse_permission(key);
    }
}

void require_receiver(Connection& db, const Caller& user, std::string_view key,
                      std::int64_t member_id) {
    const int held = level(user, key);
    if (held == Level::None) refuse_permission(key);
    if (held == Level::All || member_id == user.id) return;
    // An Office holder without an office skips this block and gets the last message, since they
    // reach only themselves.
    if (held == Level::Office && user.office_id) {
        if (db.integer("SELECT 1 FROM users WHERE id = ? AND office_id = ?",
                       {member_id, *user.office_id})) {
            return;
        }
        refuse(403, "Недостаточно прав: сотрудник из другого офиса, а право «" + right_name(key) +
                        "» действует только в вашем офисе.");
    }
    refuse(403,
           "Недостаточно прав: право «" + right_name(key) + "» позволяет назначать только себя.");
}

std::optional<std::int64_t> responsible_or_creator(const Caller& user, std::string_view edit_key,
                                                   std::optional<std::int64_t> chosen) {
    // A named member is returned without a scope check.
    if (chosen) return chosen;
    const bool reaches_unassigned = level(user, edit_key) == Level::All ||
                                    (level(user, edit_key) == Level::Office && user.office_id);
    return reaches_unassigned ? std::nullopt : std::optional(user.id);
}

void require_level_within(const Caller& user, std::string_view key, int wanted) {
    // Asking for All (3) while holding Office (2) is refused; asking for None always passes this
    // comparison.
    if (wanted > level(user, key)) {
        refuse(403, "Недостаточно прав: право «" + right_name(key) +
                        "» нельзя выдать шире, чем оно есть у вас.");
    }
}

void require_role_within(Connection& db, const Caller& user, std::int64_t role_id) {
    // The sorted keys make the first excess, and so the message, predictable. A role with no rows
    // passes.
    for (const auto& p : db.rows(
             "SELECT perm_key AS k, level AS l FROM role_permissions WHERE role_id = ? ORDER BY "
             "perm_key",
             {role_id})) {
        require_level_within(user, p["k"].get<std::string>(), p["l"].get<int>());
    }
}

}  // namespace tvrl::demo
