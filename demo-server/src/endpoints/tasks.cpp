/*
 * Serves the task requests of the API: paged listing, creation, editing, assignment, status change
 * and deletion. Input passes through a Form that gathers field errors, and its finish() comes
 * before the first write. A request on an existing task loads it through task_for_change, which
 * checks the caller's right against the current executor. Writes leave an entry in the activity
 * journal, and apart from deletion they answer with the task read back by load_task. No state is
 * kept between requests; what the handlers share is the database.
 */
#include "access.hpp"
#include "activity.hpp"
#include "catalogue.hpp"
#include "endpoints.hpp"
#include "form.hpp"

namespace tvrl::demo {
namespace {

// `overdue`: a deadline passed by the server's clock while the task is still open. The first
// bound parameter is that moment.
constexpr const char* kTaskColumns =
    "SELECT t.id, t.title, t.description, t.priority, t.status, t.due_at AS dueAt, "
    "t.assigned_to_user_id AS assignedToUserId, t.related_object_id AS relatedObjectId, "
    "t.created_by_id AS createdById, t.created_at AS createdAt, "
    "(t.due_at IS NOT NULL AND t.due_at < ? AND t.status IN ('New', 'InProgress', 'Postponed')) "
    "AS overdue FROM tasks t";

// The moment is bound before the id because the placeholder of `overdue` stands in the column
// list, ahead of WHERE. A missing row ends the request through not_found, so callers receive an
// existing task.
json load_task(Connection& db, std::int64_t id) {
    auto task = db.row(std::string(kTaskColumns) + " WHERE t.id = ?", {iso_utc(now_seconds()), id},
                       {"overdue"});
    if (!task) not_found("Задача не найдена.");
    return *task;
}

// A task without an executor has JSON null here, which becomes an empty optional rather than a
// failed conversion.
std::optional<std::int64_t> executor_of(const json& task) {
    const json& id = task["assignedToUserId"];
    return id.is_number() ? std::optional(id.get<std::int64_t>()) : std::nullopt;
}

// The task of the path, refused unless the caller holds `key` over its executor.
json task_for_change(Connection& db, Request& request, std::string_view key) {
    json task = load_task(db, request.path_id());
    require_on(db, request.user, key, executor_of(task));
    return task;
}

// An absent member passes, as a task may have no executor. A failed lookup only adds an error to
// the form, so the caller must run form.finish() afterwards, before relying on the member.
void check_member(Connection& db, Form& form, std::string_view key, std::string_view label,
                  const std::optional<std::int64_t>& member) {
    if (member &&
        !db.integer("SELECT 1 FROM users WHERE id = ? AND status <> 'Suspended'", {*member})) {
        form.error(key, label, "сотрудник не найден или заблокирован");
    }
}

std::string title_of(const json& task) {
    return task["title"].get<std::string>();
}

Answer list(Request& request) {
    Where where;
    // The scope joins the same WHERE as the filters, so the total counts just the rows the caller
    // may page through.
    restrict_to_scope(where, request.user, "tasks.view", "t.assigned_to_user_id");
    if (auto status = request.code_filter("status", codes::task_statuses)) {
        where.add("t.status = ?", {*status});
    }
    if (auto priority = request.code_filter("priority", codes::task_priorities)) {
        where.add("t.priority = ?", {*priority});
    }
    if (auto assignee = request.id_filter("assignee")) {
        where.add("t.assigned_to_user_id = ?", {*assignee});
    }
    const Paging paging = request.paging();
    // The order follows the placeholders in the final SQL: the moment for `overdue`, then the
    // conditions, then LIMIT and OFFSET. With only a status filter and no scope condition that
    // makes now, status, size, offset. The COUNT query has no `overdue` column and takes
    // where.params() alone.
    SqlParams params{iso_utc(now_seconds())};
    params.insert(params.end(), where.params().begin(), where.params().end());
    params.emplace_back(paging.size);
    params.emplace_back(paging.offset());
    return request.db().with([&](Connection& db) {
        const auto total = db.integer("SELECT COUNT(*) FROM tasks t" + where.sql(), where.params());
        // The newest first: a task just created is at the top of the first page.
        auto items = db.rows(
            std::string(kTaskColumns) + where.sql() + " ORDER BY t.id DESC LIMIT ? OFFSET ?",
            params, {"overdue"});
        return paged(std::move(items), total.value_or(0));
    });
}

// The fields that both creation and editing carry.
struct TaskFields {
    std::string title;
    std::optional<std::string> description;
    std::string priority;
    std::optional<std::int64_t> due;
};

// Errors stay in the form; the values may be used only after the caller's form.finish().
TaskFields read_fields(Form& form) {
    TaskFields f;
    f.title = form.required_text("title", "Название", 300);
    f.description = form.text("description", "Описание");
    f.priority = form.code("priority", "Приоритет", codes::task_priorities, "Normal");
    f.due = form.instant("dueAt", "Срок");
    return f;
}

// Goes through the same iso_utc as the moment bound for `overdue`, so both sides of that
// comparison have one format. No deadline is stored as NULL, which `overdue` treats as not late.
SqlValue due_value(const TaskFields& f) {
    return f.due ? SqlValue(iso_utc(*f.due)) : SqlValue(nullptr);
}

Answer create(Request& request) {
    require(request.user, "tasks.create");
    json body = request.body();
    Form form(body);
    const TaskFields f = read_fields(form);
    auto executor = form.id("assignedToUserId", "Исполнитель");
    const auto object = form.id("relatedObjectId", "Объект");
    return request.db().with([&](Connection& db) {
        // These lookups run before finish() so that their errors are reported together with those
        // of the plain fields.
        check_member(db, form, "assignedToUserId", "Исполнитель", executor);
        if (object && !db.integer("SELECT 1 FROM objects WHERE id = ?", {*object})) {
            form.error("relatedObjectId", "Объект", "объект не найден");
        }
        form.finish();
        // Giving the task to someone else is an assignment and needs that right as well.
        if (executor && *executor != request.user.id) {
            require_receiver(db, request.user, "tasks.assign", *executor);
        }
        // Runs after the assignment check, which therefore judges only an executor named in the
        // request, not one filled in here.
        executor = responsible_or_creator(request.user, "tasks.edit", executor);
        // One transaction keeps the task and its journal entry together: if either insert fails,
        // neither stays.
        const std::int64_t id = db.transaction([&] {
            // Every new task starts as "New"; only the status request moves it on.
            const std::int64_t task_id = db.insert(
                "INSERT INTO tasks (title, description, priority, status, due_at, "
                "assigned_to_user_id, related_object_id, created_by_id, created_at) "
                "VALUES (?, ?, ?, 'New', ?, ?, ?, ?, ?)",
                {f.title, nullable(f.description), f.priority, due_value(f), nullable(executor),
                 nullable(object), request.user.id, iso_utc(now_seconds())});
            record_activity(db, request.user, "create", "task", f.title);
            return task_id;
        });
        return Answer(201, load_task(db, id));
    });
}

Answer update(Request& request) {
    json body = request.body();
    Form form(body);
    const TaskFields f = read_fields(form);
    return request.db().with([&](Connection& db) {
        json task = task_for_change(db, request, "tasks.edit");
        // Placed after the access check, so a caller without the right is refused before hearing
        // about field errors.
        form.finish();
        const std::int64_t id = task["id"].get<std::int64_t>();
        // Replaces all four fields at once: an edit that carries no deadline clears the stored
        // one.
        db.run("UPDATE tasks SET title = ?, description = ?, priority = ?, due_at = ? WHERE id = ?",
               {f.title, nullable(f.description), f.priority, due_value(f), id});
        record_activity(db, request.user, "update", "task", f.title);
        return Answer(load_task(db, id));
    });
}

Answer assign(Request& request) {
    json body = request.body();
    Form form(body);
    const auto executor = form.id("userId", "Исполнитель");
    if (!executor) form.error("userId", "Исполнитель", "обязательное поле");
    // Stops a request without an executor before the database is used; `*executor` below depends
    // on it. The second finish() reports what check_member finds.
    form.finish();
    return request.db().with([&](Connection& db) {
        json task = task_for_change(db, request, "tasks.assign");
        check_member(db, form, "userId", "Исполнитель", executor);
        form.finish();
        require_receiver(db, request.user, "tasks.assign", *executor);
        const std::int64_t id = task["id"].get<std::int64_t>();
        // Naming the current executor again writes nothing and leaves no journal entry: 7 to 7 is
        // skipped, while none to 7 differs and is saved.
        if (executor_of(task) != executor) {
            db.run("UPDATE tasks SET assigned_to_user_id = ? WHERE id = ?", {*executor, id});
            record_activity(db, request.user, "update", "task", title_of(task));
        }
        return Answer(load_task(db, id));
    });
}

Answer change_status(Request& request) {
    json body = request.body();
    Form form(body);
    const std::string status = form.code("status", "Статус", codes::task_statuses, "");
    form.finish();
    return request.db().with([&](Connection& db) {
        json task = task_for_change(db, request, "tasks.change_status");
        const std::int64_t id = task["id"].get<std::int64_t>();
        // Any listed status may follow any other; only a repeat of the current one is passed over,
        // without a journal entry.
        if (task["status"] != status) {
            db.run("UPDATE tasks SET status = ? WHERE id = ?", {status, id});
            record_activity(db, request.user, "status", "task", title_of(task));
        }
        return Answer(load_task(db, id));
    });
}

Answer remove(Request& request) {
    return request.db().with([&](Connection& db) {
        // The task is read before the deletion, since its title is still needed for the journal
        // once the row is gone.
        json task = task_for_change(db, request, "tasks.delete");
        db.run("DELETE FROM tasks WHERE id = ?", {task["id"].get<std::int64_t>()});
        record_activity(db, request.user, "delete", "task", title_of(task));
        return Answer::no_content();
    });
}

}  // namespace

void register_tasks(Router& router) {
    router.get("/api/v1/tasks", list);
    router.post("/api/v1/tasks", create);
    router.put(R"(/api/v1/tasks/(\d+))", update);
    router.patch(R"(/api/v1/tasks/(\d+)/assign)", assign);
    router.patch(R"(/api/v1/tasks/(\d+)/status)", change_status);
    router.del(R"(/api/v1/tasks/(\d+))", remove);
}

}  // namespace tvrl::demo
