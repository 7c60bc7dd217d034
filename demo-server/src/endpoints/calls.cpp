#include "access.hpp"
#include "endpoints.hpp"

namespace tvrl::demo {
namespace {

// The call log is read-only: the telephony writes it. A member sees the calls they may see as
// leads (the member who took the call is the responsible one).
Answer list(Request& request) {
    Where where;
    restrict_to_scope(where, request.user, "leads.view", "c.user_id");
    const Paging paging = request.paging();
    return request.db().with([&](Connection& db) {
        const auto total = db.integer("SELECT COUNT(*) FROM calls c" + where.sql(), where.params());
        json items = db.rows(
            "SELECT c.id, c.call_date AS callDate, c.direction, c.caller_number AS callerNumber, "
            "c.status, c.duration, c.lead_id AS leadId, c.user_id AS userId, "
            "c.recording_path AS recordingUrl FROM calls c" +
                where.sql() + " ORDER BY c.call_date DESC, c.id DESC LIMIT ? OFFSET ?",
            where.params_with({paging.size, paging.offset()}));
        // Recordings are plain files under /files/: an absolute address that the system
        // browser opens without the bearer.
        for (auto& call : items) call["recordingUrl"] = request.file_url(call["recordingUrl"]);
        return paged(std::move(items), total.value_or(0));
    });
}

}  // namespace

void register_calls(Router& router) {
    router.get("/api/v1/calls", list);
}

}  // namespace tvrl::demo
