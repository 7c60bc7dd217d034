#include "access.hpp"
#include "catalogue.hpp"
#include "endpoints.hpp"
#include "form.hpp"

namespace tvrl::demo {
namespace {

constexpr const char* kLeadColumns =
    "SELECT l.id, l.contact_name AS contactName, l.phone, l.email, l.message, l.source, "
    "l.status, l.assigned_manager_id AS assignedManagerId, l.object_id AS objectId, "
    "l.client_id AS clientId, l.consent_given AS consentGiven, l.created_at AS createdAt "
    "FROM leads l";

json load_lead(Connection& db, std::int64_t id) {
    auto lead = db.row(std::string(kLeadColumns) + " WHERE l.id = ?", {id});
    if (!lead) not_found("Заявка не найдена.");
    (*lead)["activities"] = db.rows(
        "SELECT at, type, text FROM lead_activities WHERE lead_id = ? ORDER BY at, id", {id});
    return *lead;
}

Reply list(Request& request) {
    Where where;
    restrict_to_scope(where, request.user, "leads.view", "l.assigned_manager_id");
    if (auto status = request.code_filter("status", codes::lead_statuses)) {
        where.add("l.status = ?", {*status});
    }
    if (auto source = request.code_filter("source", codes::lead_sources)) {
        where.add("l.source = ?", {*source});
    }
    if (auto manager = request.id_filter("manager")) {
        where.add("l.assigned_manager_id = ?", {*manager});
    }
    const Paging paging = request.paging();
    return request.db().with([&](Connection& db) {
        auto total = db.integer("SELECT COUNT(*) FROM leads l" + where.sql(), where.params());
        auto items = db.rows(std::string(kLeadColumns) + where.sql() +
                                 " ORDER BY l.created_at DESC, l.id DESC LIMIT ? OFFSET ?",
                             where.params_with({paging.size, paging.offset()}));
        return paged(std::move(items), total.value_or(0));
    });
}

Reply one(Request& request) {
    const std::int64_t id = request.path_id();
    return request.db().with([&](Connection& db) {
        json lead = load_lead(db, id);
        require_on(db, request.user, "leads.view",
                   lead["assignedManagerId"].is_number()
                       ? std::optional(lead["assignedManagerId"].get<std::int64_t>())
                       : std::nullopt);
        return lead;
    });
}

Reply create(Request& request) {
    require(request.user, "leads.create");
    json body = request.body();
    Form form(body);
    const std::string name = form.required_text("contactName", "Имя клиента");
    const auto phone = form.phone("phone", "Телефон");
    const auto email = form.email("email", "Email");
    const auto message = form.text("message", "Сообщение");
    const std::string source = form.code("source", "Источник", codes::lead_sources, "Manual");
    const auto object_id = form.id("objectId", "Объект");
    const bool consent = form.flag("consentGiven", "Согласие на обработку ПДн", false);
    const auto manager_id = form.id("assignedManagerId", "Менеджер");

    return request.db().with([&](Connection& db) {
        if (manager_id && !db.integer("SELECT 1 FROM users WHERE id = ? AND status <> 'Suspended'",
                                      {*manager_id})) {
            form.error("assignedManagerId", "Менеджер", "сотрудник не найден или заблокирован");
        }
        if (object_id && !db.integer("SELECT 1 FROM objects WHERE id = ?", {*object_id})) {
            form.error("objectId", "Объект", "объект не найден");
        }
        form.finish();
        // Giving the lead to someone else is an assignment and needs that right as well.
        if (manager_id && *manager_id != request.user.id) {
            require_on(db, request.user, "leads.assign", manager_id);
        }

        const std::string now = iso_utc(now_seconds());
        std::int64_t id = db.transaction([&] {
            // A returning client is recognised by phone or e-mail; anyone else becomes a client.
            auto client = db.integer(
                "SELECT id FROM clients WHERE (phone IS NOT NULL AND phone = ?) OR (email IS NOT "
                "NULL AND email = ? COLLATE NOCASE) ORDER BY id LIMIT 1",
                {nullable(phone), nullable(email)});
            if (!client) {
                client = db.insert(
                    "INSERT INTO clients (name, phone, email, created_at) VALUES (?, ?, ?, ?)",
                    {name, nullable(phone), nullable(email), now});
            }
            std::int64_t lead_id = db.insert(
                "INSERT INTO leads (contact_name, phone, email, message, source, status, "
                "assigned_manager_id, object_id, client_id, consent_given, created_at) "
                "VALUES (?, ?, ?, ?, ?, 'New', ?, ?, ?, ?, ?)",
                {name, nullable(phone), nullable(email), nullable(message), source,
                 nullable(manager_id), nullable(object_id), *client, std::int64_t{consent ? 1 : 0},
                 now});
            db.insert(
                "INSERT INTO lead_activities (lead_id, at, type, text, user_id) VALUES (?, ?, "
                "'Создана', ?, ?)",
                {lead_id, now, "Заявку создал(а) " + request.user.name, request.user.id});
            db.insert(
                "INSERT INTO member_activity (user_id, action, entity_type, title, occurred_at) "
                "VALUES (?, 'create', 'lead', ?, ?)",
                {request.user.id, name, now});
            return lead_id;
        });
        return Reply(201, load_lead(db, id));
    });
}

}  // namespace

void register_leads(Router& router) {
    router.get("/api/v1/leads", list);
    router.get(R"(/api/v1/leads/(\d+))", one);
    router.post("/api/v1/leads", create);
}

}  // namespace tvrl::demo
