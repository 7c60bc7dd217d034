#include "access.hpp"

#include "catalogue.hpp"

namespace tvrl::demo {
namespace {

[[noreturn]] void refuse_permission(std::string_view key) {
    const Permission* p = find_permission(key);
    std::string right =
        p != nullptr ? std::string(p->group) + " — " + std::string(p->label) : std::string(key);
    refuse(403, "Недостаточно прав: нужно право «" + right +
                    "». Обратитесь к администратору агентства.");
}

}  // namespace

int level(const Caller& user, std::string_view key) {
    auto it = user.permissions.find(key);
    return it == user.permissions.end() ? Level::None : it->second;
}

void require(const Caller& user, std::string_view key) {
    if (level(user, key) == Level::None) refuse_permission(key);
}

void restrict_to_scope(Where& where, const Caller& user, std::string_view key,
                       std::string_view member_column) {
    const std::string column(member_column);
    switch (level(user, key)) {
        case Level::All:
            return;
        case Level::Office:
            if (user.office_id) {
                where.add(
                    column + " IN (SELECT id FROM users WHERE office_id = ?) OR " + column + " = ?",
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
            if (member_id && user.office_id &&
                db.integer("SELECT 1 FROM users WHERE id = ? AND office_id = ?",
                           {*member_id, *user.office_id})) {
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

}  // namespace tvrl::demo
