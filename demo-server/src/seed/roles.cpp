/*
 * Stores a fixed list of roles and, for each one, walks the permission catalogue to record the
 * levels it grants. System roles take their level from system_role_level, while the single
 * non-system role gets a short set chosen by key. A role row goes in before the permission rows
 * that carry its id, and a permission at level 0 leaves no row.
 */
#include "catalogue.hpp"
#include "common.hpp"

namespace tvrl::demo::seed {

void seed_roles(SeedContext& ctx) {
    Connection& db = ctx.db;
    struct RoleRow {
        std::int64_t id;
        const char* code;
        const char* name;
        bool system;
    };
    // Ids are written out because seed_staff stores them as role_id: a 4 there means manager, so
    // renumbering a row here changes what those members may do.
    static constexpr RoleRow roles[] = {{1, "owner", "Владелец", true},
                                        {2, "admin", "Администратор", true},
                                        {3, "office_head", "Руководитель отдела", true},
                                        {4, "manager", "Риелтор", true},
                                        {5, "assistant", "Помощник", true},
                                        {6, "viewer", "Наблюдатель", true},
                                        {7, "trainee", "Стажёр", false}};
    for (const auto& r : roles) {
        db.insert(
            "INSERT INTO roles (id, code, name, is_system, sort_order) VALUES (?, ?, ?, ?, ?)",
            {r.id, std::string(r.code), std::string(r.name), std::int64_t{r.system ? 1 : 0}, r.id});
        for (const auto& p : permission_catalogue()) {
            int level = r.system ? system_role_level(r.code, p) : 0;
            if (!r.system) {  // the trainee sees and works only on their own records
                const std::string_view k = p.key;
                // For example, leads.create gets 1 and users.view gets 3, while a key in neither
                // list stays at 0 and is not stored.
                if (k == "objects.view" || k == "leads.view" || k == "leads.create" ||
                    k == "tasks.view" || k == "tasks.change_status") {
                    level = 1;
                } else if (k == "users.view" || k == "offices.view" || k == "mobile.login") {
                    level = 3;
                }
            }
            if (level > 0) {
                db.insert(
                    "INSERT INTO role_permissions (role_id, perm_key, level) VALUES (?, ?, ?)",
                    {r.id, std::string(p.key), std::int64_t{level}});
            }
        }
    }
}

}  // namespace tvrl::demo::seed
