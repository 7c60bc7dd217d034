#include "endpoints.hpp"

namespace tvrl::demo {

void register_team(Router& router) {
    // The staff directory that feeds every staff picker: every signed-in member may read it,
    // since records name their managers by id.
    router.get("/api/v1/team", [](Request& request) -> Reply {
        json members = request.db().with([](Connection& db) {
            return db.rows(
                "SELECT u.id, u.display_name AS name, u.email, r.code AS roleCode, "
                "u.office_id AS officeId, u.status, u.avatar_path AS avatarUrl "
                "FROM users u JOIN roles r ON r.id = u.role_id ORDER BY u.display_name, u.id");
        });
        for (auto& m : members) m["avatarUrl"] = request.file_url(m["avatarUrl"]);
        return members;
    });
}

}  // namespace tvrl::demo
