/*
 * Appends entries to the members' journal, with both overloads ending in one insert that stamps
 * the current UTC time.
 */
#include "activity.hpp"

namespace tvrl::demo {
namespace {

// Empty text becomes SQL NULL, so a reader tests for one kind of absence.
SqlValue text_or_null(std::string_view text) {
    return text.empty() ? SqlValue(nullptr) : SqlValue(std::string(text));
}

}  // namespace

void record_activity(Connection& db, std::int64_t member_id, std::string_view action,
                     std::string_view entity_type, std::string_view title,
                     std::string_view details) {
    // The action is bound directly, so an empty one would be stored as empty text, unlike the
    // optional fields.
    db.insert(
        "INSERT INTO member_activity (user_id, action, entity_type, title, details, occurred_at) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {member_id, std::string(action), text_or_null(entity_type), text_or_null(title),
         text_or_null(details), iso_utc(now_seconds())});
}

void record_activity(Connection& db, const Caller& member, std::string_view action,
                     std::string_view entity_type, std::string_view title,
                     std::string_view details) {
    record_activity(db, member.id, action, entity_type, title, details);
}

}  // namespace tvrl::demo
