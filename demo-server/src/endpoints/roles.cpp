/*
 * Manages roles and the level each one has for every permission in the catalogue. A level is 0 to
 * 3, and 0 is stored as the absence of a row, which ties the handlers together: reading fills in
 * the zeros, setting 0 deletes the row, and copying a role carries over only the rows that exist.
 * Changes are written in a transaction along with their activity entry.
 */
#include "access.hpp"
#include "activity.hpp"
#include "catalogue.hpp"
#include "endpoints.hpp"
#include "form.hpp"

namespace tvrl::demo {
namespace {

// The ORDER BY or WHERE is appended by the caller; `r` is the alias they must use.
constexpr const char* kRoleColumns =
    "SELECT r.id, r.code, r.name, r.is_system AS isSystem, "
    "(SELECT COUNT(*) FROM users u WHERE u.role_id = r.id) AS memberCount FROM roles r";

// One role with its level of every permission of the catalogue (0 where it grants none).
json role_json(Connection& db, std::int64_t id) {
    auto role = db.row(std::string(kRoleColumns) + " WHERE r.id = ?", {id});
    if (!role) not_found("Роль не найдена.");
    json permissions = json::object();
    // Zeros go in first and stored levels overwrite them. With one stored row at level 2, that key
    // shows 2 and the rest of the catalogue shows 0, so a client need not handle missing keys.
    for (const auto& p : permission_catalogue()) permissions[std::string(p.key)] = 0;
    for (const auto& p : db.rows(
             "SELECT perm_key AS k, level AS l FROM role_permissions WHERE role_id = ?", {id})) {
        permissions[p["k"].get<std::string>()] = p["l"];
    }
    (*role)["permissions"] = std::move(permissions);
    return *role;
}

Answer list(Request& call) {
    require(call.user, "roles.view");
    return call.db().with([](Connection& db) {
        return db.rows(std::string(kRoleColumns) + " ORDER BY r.sort_order, r.id");
    });
}

Answer one(Request& call) {
    require(call.user, "roles.view");
    const std::int64_t id = call.path_id();
    return call.db().with([&](Connection& db) { return role_json(db, id); });
}

// A new role, empty or with the levels of another role. Custom roles carry a generated code,
// which no label knows, so their name is what the screens show.
Answer create(Request& call) {
    require(call.user, "roles.create");
    const json body = call.body();
    Form form(body);
    const std::string name = form.required_text("name", "Название", 100);
    const auto source = form.id("copyFromRoleId", "Скопировать права из");
    return call.db().with([&](Connection& db) {
        if (db.integer("SELECT 1 FROM roles WHERE name = ?", {name})) {
            form.error("name", "Название", "роль с таким названием уже есть");
        }
        // Checked here so that a wrong source is reported as a form error instead of quietly
        // producing a role without rights.
        if (source && !db.integer("SELECT 1 FROM roles WHERE id = ?", {*source})) {
            form.error("copyFromRoleId", "Скопировать права из", "роль не найдена");
        }
        form.finish();
        const std::int64_t id = db.transaction([&] {
            // Places the new role last: with a highest sort_order of 5 it gets 6. On an empty
            // table COALESCE gives 0, so the first role gets 1.
            const std::int64_t order =
                db.integer("SELECT COALESCE(MAX(sort_order), 0) + 1 FROM roles").value_or(1);
            // The code is built from the highest id plus one, so after id 7 it is "custom_8". It
            // is computed within the INSERT, in the same transaction as the rest.
            const std::int64_t role = db.insert(
                "INSERT INTO roles (code, name, is_system, sort_order) VALUES "
                "('custom_' || (SELECT COALESCE(MAX(id), 0) + 1 FROM roles), ?, 0, ?)",
                {name, order});
            if (source) {
                // Copies the levels as they are now; later changes to the source role do not reach
                // the new one.
                db.run(
                    "INSERT INTO role_permissions (role_id, perm_key, level) "
                    "SELECT ?, perm_key, level FROM role_permissions WHERE role_id = ?",
                    {role, *source});
            }
            record_activity(db, call.user, "create", "role", name);
            return role;
        });
        return Answer(201, role_json(db, id));
    });
}

// One permission's level. The owner's role grants everything and stays so; every other role,
// system roles included, takes any level the catalogue allows, up to the caller's own.
Answer set_permission(Request& call) {
    require(call.user, "roles.assign_permissions");
    const std::int64_t id = call.path_id();
    const json body = call.body();
    Form form(body);
    // Stays null when the key is missing or unknown. Both cases record a form error, so
    // form.finish() ends the request before the pointer is dereferenced further down.
    const Permission* permission = nullptr;
    if (const auto key = form.text("key", "Право", 100)) {
        permission = find_permission(*key);
        if (permission == nullptr) form.error("key", "Право", "неизвестное право");
    } else {
        form.error("key", "Право", "обязательное поле");
    }
    int scope = 0;
    const auto it = body.find("scope");
    // The type is tested first, so 1.5 and "2" are refused without a conversion. The range is
    // tested on 64 bits before narrowing to int; otherwise 4294967296 could turn into 0 and pass.
    if (it == body.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0 ||
        it->get<std::int64_t>() > 3) {
        form.error("scope", "Уровень", "целое число от 0 до 3");
    } else {
        scope = it->get<int>();
        // A permission without scopes is either granted or not, so 1 and 2 are refused. For an
        // unknown key this test is skipped, as that error is already recorded.
        if (permission != nullptr && !permission->scopable && scope != 0 && scope != 3) {
            form.error("scope", "Уровень", "это право либо выдано (3), либо нет (0)");
        }
    }
    return call.db().with([&](Connection& db) {
        // Loaded before finish(), so an unknown role answers 404 even if the body is wrong as
        // well. The name is also used in the activity entry.
        const json role = role_json(db, id);
        form.finish();
        if (role["code"] == "owner") {
            refuse(403, "Права роли «Владелец» не меняются: владелец агентства может всё.");
        }
        require_level_within(call.user, permission->key, scope);
        const std::string key(permission->key);
        db.transaction([&] {
            // Deleting a row that is not there changes nothing, so setting 0 twice is harmless.
            if (scope == 0) {
                db.run("DELETE FROM role_permissions WHERE role_id = ? AND perm_key = ?",
                       {id, key});
            } else {
                // One statement both grants and changes a level. It depends on (role_id, perm_key)
                // being unique in the table; without that constraint ON CONFLICT has nothing to
                // match.
                db.run(
                    "INSERT INTO role_permissions (role_id, perm_key, level) VALUES (?, ?, ?) "
                    "ON CONFLICT (role_id, perm_key) DO UPDATE SET level = excluded.level",
                    {id, key, std::int64_t{scope}});
            }
            record_activity(db, call.user, "update", "role",
                            role["name"].get<std::string>() + ": " +
                                std::string(permission->group) + " — " +
                                std::string(permission->label));
        });
        return json{{"key", key}, {"scope", scope}};
    });
}

}  // namespace

// Levels change one at a time through the PATCH route; there is no route here that replaces a
// role's whole set.
void register_roles(Router& router) {
    router.get("/api/v1/roles", list);
    router.post("/api/v1/roles", create);
    router.get(R"(/api/v1/roles/(\d+))", one);
    router.patch(R"(/api/v1/roles/(\d+)/permission)", set_permission);
}

}  // namespace tvrl::demo
