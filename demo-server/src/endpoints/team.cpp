#include <map>

#include "access.hpp"
#include "activity.hpp"
#include "crypto.hpp"
#include "endpoints.hpp"
#include "form.hpp"
#include "staff.hpp"

namespace tvrl::demo {
namespace {

constexpr const char* kMemberColumns =
    "SELECT u.id, u.display_name AS displayName, u.first_name AS firstName, "
    "u.last_name AS lastName, u.email, u.phone, u.telegram, u.whatsapp AS whatsApp, u.instagram, "
    "u.admin_comment AS adminComment, r.code AS roleCode, r.name AS roleName, "
    "u.office_id AS officeId, o.name AS officeName, u.is_office_head AS isOfficeHead, u.status, "
    "u.last_login_at AS lastLoginAt, u.is_owner AS isOwner, u.id = ? AS isMe "
    "FROM users u JOIN roles r ON r.id = u.role_id LEFT JOIN offices o ON o.id = u.office_id";

constexpr std::size_t kNameLength = 100;
constexpr std::size_t kHandleLength = 64;
constexpr std::size_t kJournalLength = 200;

// The internal note is kept by those who manage the staff; the others see the list without it.
json for_caller(json member, const Caller& caller) {
    if (level(caller, "users.edit") == Level::None) member["adminComment"] = nullptr;
    return member;
}

json member_json(Connection& db, const Caller& caller, std::int64_t id) {
    auto member =
        db.row(std::string(kMemberColumns) + " WHERE u.id = ?", {caller.id, id}, {"isMe"});
    if (!member) not_found("Сотрудник не найден.");
    return for_caller(std::move(*member), caller);
}

// The member a change is aimed at, as the rules about whom one may change need it.
struct Target {
    std::int64_t id;
    std::string name;
    std::string email;
    std::int64_t role_id;
    bool owner;
    bool never_signed_in;
    std::optional<std::int64_t> office_id;
    std::optional<std::string> first_name;
    std::optional<std::string> last_name;
};

std::optional<std::string> optional_text(const json& value) {
    return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
}

Target find_target(Connection& db, std::int64_t id) {
    auto row = db.row(
        "SELECT display_name AS name, email, role_id AS roleId, is_owner AS owner, "
        "last_login_at IS NULL AS fresh, office_id AS officeId, first_name AS firstName, "
        "last_name AS lastName FROM users WHERE id = ?",
        {id}, {"owner", "fresh"});
    if (!row) not_found("Сотрудник не найден.");
    const json& r = *row;
    return {
        id,
        r["name"].get<std::string>(),
        r["email"].get<std::string>(),
        r["roleId"].get<std::int64_t>(),
        r["owner"].get<bool>(),
        r["fresh"].get<bool>(),
        r["officeId"].is_number() ? std::optional(r["officeId"].get<std::int64_t>()) : std::nullopt,
        optional_text(r["firstName"]),
        optional_text(r["lastName"])};
}

// Those who manage the offices manage the staff of every office. Anyone else who manages staff
// (an office head) does so within their own office: another office's members are out of their
// reach, and whoever they invite or move stays in their office, or they could move themselves
// into another office and with that reach its records.
bool manages_every_office(const Caller& caller) {
    return level(caller, "offices.edit") == Level::All;
}

void require_in_reach(const Caller& caller, const Target& target) {
    if (manages_every_office(caller) || target.id == caller.id) return;
    if (!caller.office_id || target.office_id != caller.office_id) {
        refuse(403, "Недостаточно прав: сотрудники другого офиса вам не подчиняются.");
    }
}

void require_placement(const Caller& caller, const std::optional<std::int64_t>& office) {
    if (manages_every_office(caller) || (office && office == caller.office_id)) return;
    refuse(403, "Недостаточно прав: сотрудника можно закрепить только за вашим офисом.");
}

// A change to another member's account: the owner's account is out of reach, one's own as
// `self_refusal` says (empty: allowed), a member of another office is out of reach of those
// who manage only their own, and the member's role may not grant more than the caller holds,
// or the caller could take over a stronger account.
void require_changeable(Connection& db, const Caller& caller, const Target& target,
                        std::string_view owner_refusal, std::string_view self_refusal) {
    if (target.owner) refuse(403, std::string(owner_refusal));
    if (target.id == caller.id && !self_refusal.empty()) refuse(403, std::string(self_refusal));
    require_in_reach(caller, target);
    require_role_within(db, caller, target.role_id);
}

std::size_t characters(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Absent, null or only blanks: what a form leaves empty.
bool blank(const json& body, const char* key) {
    const auto it = body.find(key);
    return it == body.end() || it->is_null() ||
           (it->is_string() &&
            it->get<std::string>().find_first_not_of(" \t\r\n") == std::string::npos);
}

// A role a member may be given: any but the owner's, which stays with the agency's owner.
std::int64_t assignable_role(Connection& db, Form& form, const json& body) {
    auto code = form.text("roleCode", "Роль", 64);
    if (!code) {
        if (blank(body, "roleCode")) form.error("roleCode", "Роль", "обязательное поле");
        return 0;
    }
    auto id = db.integer("SELECT id FROM roles WHERE code = ? AND code <> 'owner'", {*code});
    if (!id) form.error("roleCode", "Роль", "недопустимое значение");
    return id.value_or(0);
}

std::optional<std::int64_t> office_field(Connection& db, Form& form) {
    auto office = form.id("officeId", "Офис");
    if (office && !db.integer("SELECT 1 FROM offices WHERE id = ?", {*office})) {
        form.error("officeId", "Офис", "офис не найден");
        return std::nullopt;
    }
    return office;
}

std::string display_name(const std::optional<std::string>& first,
                         const std::optional<std::string>& last, const std::string& fallback) {
    std::string name = first.value_or("");
    if (last) name += (name.empty() ? "" : " ") + *last;
    return name.empty() ? fallback : name;
}

// Ends every session of the member: their next request is refused and renewal fails.
void end_sessions(Connection& db, std::int64_t member_id) {
    db.run("DELETE FROM sessions WHERE user_id = ?", {member_id});
}

// A member's records outlive the member: every column that points at them, except those whose
// rows go with the member, is cleared. The columns are read from the schema so that tables
// added later are covered as well.
void release_records(Connection& db, std::int64_t member_id) {
    const json references = db.rows(
        "SELECT m.name AS tbl, f.\"from\" AS col FROM sqlite_master m, "
        "pragma_foreign_key_list(m.name) f WHERE m.type = 'table' AND f.\"table\" = 'users' "
        "AND f.on_delete <> 'CASCADE'");
    for (const auto& ref : references) {
        // Names from the schema itself, never from a request.
        const std::string table = ref["tbl"], column = ref["col"];
        db.run(
            "UPDATE \"" + table + "\" SET \"" + column + "\" = NULL WHERE \"" + column + "\" = ?",
            {member_id});
    }
    drop_office_head(db, member_id);
}

// The staff directory that feeds every staff picker: every signed-in member may read it,
// since records name their managers by id.
Answer directory(Request& call) {
    json members = call.db().with([](Connection& db) {
        return db.rows(
            "SELECT u.id, u.display_name AS name, u.email, r.code AS roleCode, "
            "u.office_id AS officeId, u.status, u.avatar_path AS avatarUrl "
            "FROM users u JOIN roles r ON r.id = u.role_id ORDER BY u.display_name, u.id");
    });
    for (auto& m : members) m["avatarUrl"] = call.file_url(m["avatarUrl"]);
    return members;
}

Answer members(Request& call) {
    require(call.user, "users.view");
    return call.db().with([&](Connection& db) {
        json all =
            db.rows(std::string(kMemberColumns) + " ORDER BY u.is_owner DESC, u.display_name, u.id",
                    {call.user.id}, {"isMe"});
        for (auto& m : all) m = for_caller(std::move(m), call.user);
        return all;
    });
}

// The roles a member may be given. The last one is the invitation's default, so the role that
// grants least comes last.
Answer role_options(Request& call) {
    require(call.user, "users.view");
    return call.db().with([](Connection& db) {
        return db.rows(
            "SELECT code, name FROM roles WHERE code <> 'owner' "
            "ORDER BY code = 'viewer', sort_order, id");
    });
}

Answer invite(Request& call) {
    require(call.user, "users.invite");
    const json body = call.body();
    Form form(body);
    const auto email = form.email("email", "Email");
    if (!email && blank(body, "email")) form.error("email", "Email", "обязательное поле");
    const auto first = form.text("firstName", "Имя", kNameLength);
    const auto last = form.text("lastName", "Фамилия", kNameLength);
    const auto phone = form.phone("phone", "Телефон");
    const auto telegram = form.text("telegram", "Telegram", kHandleLength);
    const auto instagram = form.text("instagram", "Instagram", kHandleLength);
    const auto comment = form.text("adminComment", "Комментарий администратора");
    // A typed password is taken exactly as typed: blanks may be part of it.
    std::optional<std::string> typed;
    if (const auto it = body.find("password"); it != body.end() && !it->is_null()) {
        if (!it->is_string()) {
            form.error("password", "Пароль", "должно быть строкой");
        } else if (const auto n = characters(it->get<std::string>()); n < 8 || n > 128) {
            form.error("password", "Пароль", "от 8 до 128 символов");
        } else {
            typed = it->get<std::string>();
        }
    }
    auto [role_id, office_id] = call.db().with([&](Connection& db) {
        const std::int64_t role = assignable_role(db, form, body);
        auto office = office_field(db, form);
        if (email && db.integer("SELECT 1 FROM users WHERE email = ?", {*email})) {
            form.error("email", "Email", "сотрудник с таким email уже есть");
        }
        form.finish();
        require_role_within(db, call.user, role);
        // Someone who manages only their own office invites into it unless told otherwise.
        if (!office && blank(body, "officeId") && !manages_every_office(call.user)) {
            office = call.user.office_id;
        }
        require_placement(call.user, office);
        return std::pair{role, office};
    });

    const std::string password = typed ? *typed : random_password();
    const std::string hash = hash_password(password);  // slow: outside the database lock
    const std::string name = display_name(first, last, *email);
    return call.db().with([&](Connection& db) {
        const std::int64_t id = db.transaction([&] {
            if (db.integer("SELECT 1 FROM users WHERE email = ?", {*email})) {
                refuse(422, "Проверьте поля: «Email» — сотрудник с таким email уже есть.");
            }
            const std::int64_t member = db.insert(
                "INSERT INTO users (email, password_hash, first_name, last_name, display_name, "
                "phone, telegram, instagram, admin_comment, role_id, office_id, status, "
                "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'Invited', ?)",
                {*email, hash, nullable(first), nullable(last), name, nullable(phone),
                 nullable(telegram), nullable(instagram), nullable(comment), role_id,
                 nullable(office_id), iso_utc(now_seconds())});
            record_activity(db, call.user, "create", "member", name);
            return member;
        });
        // The password leaves the server once, in this answer; only its hash is kept.
        return Answer(201, {{"id", id}, {"email", *email}, {"tempPassword", password}});
    });
}

Answer change_role(Request& call) {
    require(call.user, "users.assign_roles");
    const std::int64_t id = call.path_id();
    const json body = call.body();
    return call.db().with([&](Connection& db) {
        const Target target = find_target(db, id);
        Form form(body);
        const std::int64_t role = assignable_role(db, form, body);
        form.finish();
        require_changeable(db, call.user, target, "Роль владельца агентства не меняется.", "");
        require_role_within(db, call.user, role);
        db.run("UPDATE users SET role_id = ? WHERE id = ?", {role, id});
        record_activity(db, call.user, "update", "member", target.name);
        return member_json(db, call.user, id);
    });
}

// Blocking ends the member's sessions at once; unblocking lets them sign in again, as an
// invitation still to be taken up when they never signed in.
Answer set_active(Request& call) {
    require(call.user, "users.deactivate");
    const std::int64_t id = call.path_id();
    const json body = call.body();
    return call.db().with([&](Connection& db) {
        const Target target = find_target(db, id);
        const auto active = body.find("active");
        if (active == body.end() || !active->is_boolean()) {
            refuse(422, "Проверьте поля: «active» — должно быть true или false.");
        }
        require_changeable(db, call.user, target, "Владельца агентства нельзя заблокировать.",
                           "Нельзя заблокировать самого себя.");
        const std::string status = !active->get<bool>()     ? "Suspended"
                                   : target.never_signed_in ? "Invited"
                                                            : "Active";
        db.transaction([&] {
            db.run("UPDATE users SET status = ? WHERE id = ?", {status, id});
            if (status == "Suspended") end_sessions(db, id);
            static const std::map<std::string, std::string> words = {
                {"Suspended", "Заблокирован"}, {"Invited", "Приглашён"}, {"Active", "Активен"}};
            record_activity(db, call.user, "status", "member", target.name, words.at(status));
        });
        return member_json(db, call.user, id);
    });
}

// A new password for the member, handed over once; their sessions end.
Answer reset_password(Request& call) {
    require(call.user, "users.edit");
    const std::int64_t id = call.path_id();
    const Target target = call.db().with([&](Connection& db) {
        Target t = find_target(db, id);
        require_changeable(db, call.user, t, "Пароль владельца агентства сбросить нельзя.",
                           "Свой пароль сбросить нельзя.");
        return t;
    });
    const std::string password = random_password();
    const std::string hash = hash_password(password);  // slow: outside the database lock
    return call.db().with([&](Connection& db) {
        db.transaction([&] {
            if (db.run("UPDATE users SET password_hash = ? WHERE id = ?", {hash, id}) == 0) {
                not_found("Сотрудник не найден.");
            }
            end_sessions(db, id);
            record_activity(db, call.user, "update", "member", target.name);
        });
        return json{{"tempPassword", password}};
    });
}

Answer remove(Request& call) {
    require(call.user, "users.deactivate");
    const std::int64_t id = call.path_id();
    return call.db().with([&](Connection& db) {
        const Target target = find_target(db, id);
        require_changeable(db, call.user, target, "Владельца агентства нельзя удалить.",
                           "Нельзя удалить самого себя.");
        db.transaction([&] {
            release_records(db, id);
            db.run("DELETE FROM users WHERE id = ?", {id});
            record_activity(db, call.user, "delete", "member", target.name);
        });
        return Answer::no_content();
    });
}

Answer save_contacts(Request& call) {
    require(call.user, "users.edit");
    const std::int64_t id = call.path_id();
    const json body = call.body();
    Form form(body);
    const auto first = form.text("firstName", "Имя", kNameLength);
    const auto last = form.text("lastName", "Фамилия", kNameLength);
    const auto phone = form.phone("phone", "Телефон");
    const auto telegram = form.text("telegram", "Telegram", kHandleLength);
    const auto whatsapp = form.phone("whatsApp", "WhatsApp");
    const auto instagram = form.text("instagram", "Instagram", kHandleLength);
    const auto comment = form.text("adminComment", "Комментарий администратора");
    const bool head = form.flag("isOfficeHead", "Руководитель офиса", false);
    return call.db().with([&](Connection& db) {
        const Target target = find_target(db, id);
        const auto office = office_field(db, form);
        if (head && !office && blank(body, "officeId")) {
            form.error("isOfficeHead", "Руководитель офиса", "сначала выберите офис");
        }
        form.finish();
        // One's own contacts are one's own; the owner's are the owner's alone.
        if (target.id != call.user.id) {
            require_changeable(db, call.user, target,
                               "Недостаточно прав: контакты владельца агентства меняет только он "
                               "сам.",
                               "");
        }
        require_placement(call.user, office);
        // The name a member chose in their profile stays; one still made of their first and
        // last name follows them.
        const bool name_chosen =
            target.name != display_name(target.first_name, target.last_name, target.email);
        const std::string name =
            name_chosen ? target.name : display_name(first, last, target.email);
        db.transaction([&] {
            db.run(
                "UPDATE users SET first_name = ?, last_name = ?, display_name = ?, phone = ?, "
                "telegram = ?, whatsapp = ?, instagram = ?, admin_comment = ?, office_id = ? "
                "WHERE id = ?",
                {nullable(first), nullable(last), name, nullable(phone), nullable(telegram),
                 nullable(whatsapp), nullable(instagram), nullable(comment), nullable(office), id});
            if (head) {
                set_office_head(db, *office, id);
            } else {
                drop_office_head(db, id);
            }
            record_activity(db, call.user, "update", "member", name);
        });
        return member_json(db, call.user, id);
    });
}

// The member's journal, newest first. Another member's journal is an audit record.
Answer journal(Request& call) {
    require(call.user, "users.view");
    const std::int64_t id = call.path_id();
    if (id != call.user.id) require(call.user, "audit_log.view");
    return call.db().with([&](Connection& db) {
        if (!db.integer("SELECT 1 FROM users WHERE id = ?", {id})) {
            not_found("Сотрудник не найден.");
        }
        return db.rows(
            "SELECT action, entity_type AS entityType, title, details, occurred_at AS occurredAt "
            "FROM member_activity WHERE user_id = ? ORDER BY occurred_at DESC, id DESC LIMIT ?",
            {id, static_cast<std::int64_t>(kJournalLength)});
    });
}

}  // namespace

void register_team(Router& router) {
    router.get("/api/v1/team", directory);
    router.get("/api/v1/team/members", members);
    router.get("/api/v1/team/roles", role_options);
    router.post("/api/v1/team/invite", invite);
    router.patch(R"(/api/v1/team/(\d+)/role)", change_role);
    router.patch(R"(/api/v1/team/(\d+)/active)", set_active);
    router.post(R"(/api/v1/team/(\d+)/reset-password)", reset_password);
    router.del(R"(/api/v1/team/(\d+))", remove);
    router.put(R"(/api/v1/team/(\d+)/contacts)", save_contacts);
    router.get(R"(/api/v1/team/(\d+)/activity)", journal);
}

}  // namespace tvrl::demo
