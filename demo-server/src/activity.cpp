#include "activity.hpp"

namespace tvrl::demo {

void record_activity(Connection& db, const Caller& member, std::string_view action,
                     std::string_view entity_type, std::string_view title) {
    db.insert(
        "INSERT INTO member_activity (user_id, action, entity_type, title, occurred_at) "
        "VALUES (?, ?, ?, ?, ?)",
        {member.id, std::string(action), std::string(entity_type), std::string(title),
         iso_utc(now_seconds())});
}

}  // namespace tvrl::demo
