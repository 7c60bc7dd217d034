/*
 * Changes who heads an office by clearing the old links on both sides before writing the new pair,
 * so two members are not left flagged for the same office.
 */
#include "staff.hpp"

namespace tvrl::demo {

void drop_office_head(Connection& db, std::int64_t member_id) {
    db.run("UPDATE offices SET head_user_id = NULL WHERE head_user_id = ?", {member_id});
    db.run("UPDATE users SET is_office_head = 0 WHERE id = ?", {member_id});
}

void set_office_head(Connection& db, std::int64_t office_id,
                     std::optional<std::int64_t> member_id) {
    db.run("UPDATE users SET is_office_head = 0 WHERE office_id = ? AND is_office_head = 1",
           {office_id});
    // The update above matches on office_id, so it misses a former head who now belongs to another
    // office; this one finds them through the office's own link.
    if (auto former = db.integer("SELECT head_user_id FROM offices WHERE id = ?", {office_id})) {
        db.run("UPDATE users SET is_office_head = 0 WHERE id = ?", {*former});
    }
    db.run("UPDATE offices SET head_user_id = NULL WHERE id = ?", {office_id});
    if (!member_id) return;
    drop_office_head(db, *member_id);
    db.run("UPDATE users SET office_id = ?, is_office_head = 1 WHERE id = ?",
           {office_id, *member_id});
    db.run("UPDATE offices SET head_user_id = ? WHERE id = ?", {*member_id, office_id});
}

}  // namespace tvrl::demo
