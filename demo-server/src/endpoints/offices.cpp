/*
 * Lists, reads, creates, changes and deletes offices over HTTP, checking an offices.* right before
 * touching the request or the database. Create and update meet in one save routine: it gathers
 * form errors, adds those only the database can reveal, and writes in a single transaction once
 * none are left. The answers and the check before a deletion are built on the same SELECT, so the
 * member count a client sees is the one that blocks the deletion.
 */
#include "access.hpp"
#include "activity.hpp"
#include "endpoints.hpp"
#include "form.hpp"
#include "staff.hpp"

namespace tvrl::demo {
namespace {

// The WHERE or ORDER BY is appended by the caller. managerCount counts users of any status, so a
// suspended member still keeps an office from being deleted.
constexpr const char* kOfficeColumns =
    "SELECT o.id, o.name, o.phone, o.is_head_office AS isHeadOffice, "
    "o.head_user_id AS headUserId, "
    "(SELECT COUNT(*) FROM users u WHERE u.office_id = o.id) AS managerCount FROM offices o";

json office_json(Connection& db, std::int64_t id) {
    auto office = db.row(std::string(kOfficeColumns) + " WHERE o.id = ?", {id});
    if (!office) not_found("Офис не найден.");
    return *office;
}

Answer list(Request& call) {
    require(call.user, "offices.view");
    return call.db().with([](Connection& db) {
        return db.rows(std::string(kOfficeColumns) +
                       " ORDER BY o.is_head_office DESC, o.name, o.id");
    });
}

Answer one(Request& call) {
    require(call.user, "offices.view");
    const std::int64_t id = call.path_id();
    return call.db().with([&](Connection& db) { return office_json(db, id); });
}

// Creates the office (no id) or stores the existing one. The agency has one head office: the
// office saved with the flag last takes it. The head moves into the office they head.
Answer save(Request& call, std::optional<std::int64_t> id) {
    const json body = call.body();
    Form form(body);
    const std::string name = form.required_text("name", "Название");
    const auto phone = form.text("phone", "Телефон", 40);
    const bool head_office = form.flag("isHeadOffice", "Головной офис", false);
    const auto head = form.id("headUserId", "Руководитель");
    return call.db().with([&](Connection& db) {
        // Looked up before the form errors are reported, so an unknown id answers 404 even when
        // the body is invalid too.
        if (id && !db.integer("SELECT 1 FROM offices WHERE id = ?", {*id})) {
            not_found("Офис не найден.");
        }
        // On creation the second parameter is NULL. `id IS NOT NULL` holds for every row, so all
        // names are compared, while `id <> NULL` would match nothing and let duplicates through.
        // On update it leaves out the office itself, which may keep its name.
        if (db.integer("SELECT 1 FROM offices WHERE name = ? AND id IS NOT ?",
                       {name, nullable(id)})) {
            form.error("name", "Название", "офис с таким названием уже есть");
        }
        if (head &&
            !db.integer("SELECT 1 FROM users WHERE id = ? AND status <> 'Suspended'", {*head})) {
            form.error("headUserId", "Руководитель", "сотрудник не найден или заблокирован");
        }
        form.finish();
        const std::int64_t office = db.transaction([&] {
            std::int64_t office_id = 0;
            if (id) {
                office_id = *id;
                db.run("UPDATE offices SET name = ?, phone = ?, is_head_office = ? WHERE id = ?",
                       {name, nullable(phone), std::int64_t{head_office}, office_id});
            } else {
                office_id =
                    db.insert("INSERT INTO offices (name, phone, is_head_office) VALUES (?, ?, ?)",
                              {name, nullable(phone), std::int64_t{head_office}});
            }
            // Runs after the office has its id, because the flag is cleared on every row but this
            // one. Inside the transaction, no other reader finds two head offices.
            if (head_office) {
                db.run("UPDATE offices SET is_head_office = 0 WHERE id <> ?", {office_id});
            }
            // Read after both branches, so one comparison serves new and existing offices. An
            // unchanged head causes no call, and a form without a head passes the empty value on
            // when one was set.
            const auto current =
                db.integer("SELECT head_user_id FROM offices WHERE id = ?", {office_id});
            if (current != head) set_office_head(db, office_id, head);
            record_activity(db, call.user, id ? "update" : "create", "office", name);
            return office_id;
        });
        // Read again after the transaction, so the answer includes what set_office_head changed.
        return Answer(id ? 200 : 201, office_json(db, office));
    });
}

Answer create(Request& call) {
    require(call.user, "offices.create");
    return save(call, std::nullopt);
}

Answer update(Request& call) {
    require(call.user, "offices.edit");
    return save(call, call.path_id());
}

// An office that still has members stays: they are moved to another office first, so nobody
// is left in an office that no longer exists.
Answer remove(Request& call) {
    require(call.user, "offices.delete");
    const std::int64_t id = call.path_id();
    return call.db().with([&](Connection& db) {
        // Gives the 404 for an unknown id, the count to test and the name, which the history entry
        // needs once the row is gone.
        const json office = office_json(db, id);
        const std::int64_t staff = office["managerCount"].get<std::int64_t>();
        if (staff > 0) {
            refuse(409, "В офисе «" + office["name"].get<std::string>() +
                            "» числятся сотрудники (" + std::to_string(staff) +
                            "). Переведите их в другой офис, затем удалите офис.");
        }
        db.transaction([&] {
            db.run("DELETE FROM offices WHERE id = ?", {id});
            record_activity(db, call.user, "delete", "office", office["name"].get<std::string>());
        });
        return Answer::no_content();
    });
}

}  // namespace

// The `\d+` group lets only digits through as an id, so other paths do not reach these handlers.
void register_offices(Router& router) {
    router.get("/api/v1/offices", list);
    router.post("/api/v1/offices", create);
    router.get(R"(/api/v1/offices/(\d+))", one);
    router.put(R"(/api/v1/offices/(\d+))", update);
    router.del(R"(/api/v1/offices/(\d+))", remove);
}

}  // namespace tvrl::demo
