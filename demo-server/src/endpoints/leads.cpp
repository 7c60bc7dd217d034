/*
 * Keeps the agency's leads: listing, reading, manual creation, status changes, assignment and
 * comments. A request that touches one lead loads it first, because the right to it depends on its
 * assigned manager, and only then writes. Status changes and assignments write the lead, its
 * history event and the activity entry in one transaction, then load the lead again so that the
 * answer shows the new state. Creation also links the lead to a client, reusing an existing one
 * only where that reveals nothing new to those who will see the lead.
 */
#include <charconv>

#include "access.hpp"
#include "activity.hpp"
#include "catalogue.hpp"
#include "endpoints.hpp"
#include "form.hpp"

namespace tvrl::demo {
namespace {

// The aliases are the JSON keys of the answer and are also read in the code (assignedManagerId in
// manager_of, contactName for activity entries), so renaming one changes both. The text ends after
// the table name so that callers can append conditions on l.
constexpr const char* kLeadColumns =
    "SELECT l.id, l.contact_name AS contactName, l.phone, l.email, l.message, l.source, "
    "l.status, l.assigned_manager_id AS assignedManagerId, l.object_id AS objectId, "
    "l.client_id AS clientId, l.consent_given AS consentGiven, l.created_at AS createdAt "
    "FROM leads l";

// Without a user row the id itself is shown, for example "#17", so an event can still be written.
std::string member_name(Connection& db, std::int64_t id) {
    auto name = db.row("SELECT display_name AS name FROM users WHERE id = ?", {id});
    return name ? (*name)["name"].get<std::string>() : "#" + std::to_string(id);
}

// Checks existence but no rights: a caller that has not yet established the right must pass
// manager_of the result to require_on before giving it out. Events with equal times fall back to
// the id, so in a new lead the assignment stands above the creation.
json load_lead(Connection& db, std::int64_t id) {
    auto lead = db.row(std::string(kLeadColumns) + " WHERE l.id = ?", {id});
    if (!lead) not_found("Заявка не найдена.");
    // Newest first, so that what was just done shows right under the comment field. The author
    // is part of the event's name, the one line the card shows besides the text.
    (*lead)["activities"] = db.rows(
        "SELECT a.at, a.type || COALESCE(' · ' || u.display_name, '') AS type, a.text, "
        "u.display_name AS author FROM lead_activities a LEFT JOIN users u ON u.id = a.user_id "
        "WHERE a.lead_id = ? ORDER BY a.at DESC, a.id DESC",
        {id});
    return *lead;
}

// An empty result means that the lead is in the queue, with no one responsible.
std::optional<std::int64_t> manager_of(const json& lead) {
    const json& id = lead["assignedManagerId"];
    return id.is_number() ? std::optional(id.get<std::int64_t>()) : std::nullopt;
}

// One event in the lead's history, by the caller, now.
void add_event(Connection& db, const Caller& author, std::int64_t lead_id, std::string_view type,
               std::string_view text) {
    db.insert(
        "INSERT INTO lead_activities (lead_id, at, type, text, user_id) VALUES (?, ?, ?, ?, ?)",
        {lead_id, iso_utc(now_seconds()), std::string(type), std::string(text), author.id});
}

Answer list(Request& request) {
    Where where;
    // The scope goes in before the filters and stays in force beside them: asking for another
    // manager's leads narrows what the caller may see and never widens it.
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
        // The id settles the order of leads created at the same time; without it a row could
        // repeat or vanish between pages. Size and offset are bound last, matching the final two
        // question marks.
        auto items = db.rows(std::string(kLeadColumns) + where.sql() +
                                 " ORDER BY l.created_at DESC, l.id DESC LIMIT ? OFFSET ?",
                             where.params_with({paging.size, paging.offset()}));
        return paged(std::move(items), total.value_or(0));
    });
}

Answer one(Request& request) {
    const std::int64_t id = request.path_id();
    return request.db().with([&](Connection& db) {
        json lead = load_lead(db, id);
        require_on(db, request.user, "leads.view", manager_of(lead));
        return lead;
    });
}

Answer create(Request& request) {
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
    auto manager_id = form.id("assignedManagerId", "Менеджер");

    return request.db().with([&](Connection& db) {
        // A suspended member gets the same message as an unknown one. These lookups add to the
        // form's errors before finish() is called, so they are reported along with the errors of
        // the plain fields.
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
            require_receiver(db, request.user, "leads.assign", *manager_id);
        }
        // May fill in the creator when no manager was chosen, so it has to run before the client
        // search: the conditions below depend on who finally holds the lead, not on what the form
        // said.
        manager_id = responsible_or_creator(request.user, "leads.edit", manager_id);

        const std::string now = iso_utc(now_seconds());
        // Client, lead, events and activity entry stand or fall together. Otherwise a failed lead
        // insert would leave behind a client with no lead.
        std::int64_t id = db.transaction([&] {
            // A returning client is recognised by phone or e-mail; anyone else becomes a client.
            // The number is compared by its digits, however it was written (8 or +7). Only a
            // client the creator may already see is taken: linking opens the client's card to
            // whoever sees the lead, so a match elsewhere in the agency makes a client of its own.
            const auto numbers =
                phone ? same_number_digits(digits_of(*phone)) : std::vector<std::string>{};
            Where match;
            // An absent phone, second number form or e-mail is bound as NULL, and in SQL a
            // comparison with NULL is never true. A lead with neither phone nor e-mail therefore
            // matches nobody and gets a new client.
            match.add(
                "c.phone_digits IN (?, ?) OR (c.email IS NOT NULL AND c.email = ? COLLATE "
                "NOCASE)",
                {numbers.empty() ? SqlValue(nullptr) : SqlValue(numbers.front()),
                 numbers.size() < 2 ? SqlValue(nullptr) : SqlValue(numbers.back()),
                 nullable(email)});
            Where seen;
            restrict_to_scope(seen, request.user, "leads.view", "l.assigned_manager_id");
            // An empty scope means the creator sees every lead, so no condition is needed. The
            // check also protects the SQL: the appended AND is valid only after an existing WHERE.
            if (!seen.sql().empty()) {
                match.add("EXISTS (SELECT 1 FROM leads l" + seen.sql() + " AND l.client_id = c.id)",
                          seen.params());
            }
            // A lead handed to someone is seen in their office: it links only a client known
            // there already (or theirs), whatever the creator sees elsewhere.
            if (manager_id && *manager_id != request.user.id) {
                // The manager is bound twice, once for their own leads and once to find their
                // office. For a manager without an office the inner comparison with NULL finds no
                // colleagues, and only their own leads count.
                match.add(
                    "EXISTS (SELECT 1 FROM leads m WHERE m.client_id = c.id AND "
                    "(m.assigned_manager_id = ? OR m.assigned_manager_id IN (SELECT id FROM users "
                    "WHERE office_id = (SELECT office_id FROM users WHERE id = ?))))",
                    {*manager_id, *manager_id});
            }
            // A lead left in the queue is seen by the office heads of every office: it links only
            // a client the queue already shows.
            if (!manager_id) {
                match.add(
                    "EXISTS (SELECT 1 FROM leads q WHERE q.client_id = c.id AND "
                    "q.assigned_manager_id IS NULL)",
                    {});
            }
            // If the phone fits one client and the e-mail another, the lower id wins. A client
            // found here is linked as it is: the name, phone and e-mail just typed are not copied
            // to it.
            auto client =
                db.integer("SELECT c.id FROM clients c" + match.sql() + " ORDER BY c.id LIMIT 1",
                           match.params());
            if (!client) {
                client = db.insert(
                    "INSERT INTO clients (name, phone, email, created_at) VALUES (?, ?, ?, ?)",
                    {name, nullable(phone), nullable(email), now});
            }
            // The contact details are stored on the lead too, so they stay as entered even when
            // the linked client's card says something else.
            std::int64_t lead_id = db.insert(
                "INSERT INTO leads (contact_name, phone, email, message, source, status, "
                "assigned_manager_id, object_id, client_id, consent_given, created_at) "
                "VALUES (?, ?, ?, ?, ?, 'New', ?, ?, ?, ?, ?)",
                {name, nullable(phone), nullable(email), nullable(message), source,
                 nullable(manager_id), nullable(object_id), *client, std::int64_t{consent ? 1 : 0},
                 now});
            add_event(db, request.user, lead_id, "Создана", "Заявка внесена вручную");
            if (manager_id) {
                add_event(db, request.user, lead_id, "Назначение",
                          "Ответственный: " + member_name(db, *manager_id));
            }
            record_activity(db, request.user, "create", "lead", name);
            return lead_id;
        });
        // Loaded after the commit, so the answer already holds the events just written: two with a
        // manager, one without.
        return Answer(201, load_lead(db, id));
    });
}

// The lead of the path, refused unless the caller holds `key` over it.
json lead_for_change(Connection& db, Request& request, std::string_view key) {
    json lead = load_lead(db, request.path_id());
    require_on(db, request.user, key, manager_of(lead));
    return lead;
}

Answer change_status(Request& request) {
    json body = request.body();
    Form form(body);
    const std::string status = form.code("status", "Статус", codes::lead_statuses, "");
    form.finish();
    return request.db().with([&](Connection& db) {
        json lead = lead_for_change(db, request, "leads.change_status");
        const std::int64_t id = lead["id"].get<std::int64_t>();
        // The comparison comes after the rights check, so a caller without the right is refused
        // even when the status would stay the same. Any listed status may follow any other; no
        // order of steps is enforced.
        if (lead["status"] == status) return Answer(lead);  // nothing changed, nothing to record
        db.transaction([&] {
            db.run("UPDATE leads SET status = ? WHERE id = ?", {status, id});
            // The label is written into the event as text, so history already recorded keeps its
            // wording if the label changes later.
            add_event(db, request.user, id, "Статус",
                      "Статус изменён на «" + std::string(codes::lead_status_label(status)) + "»");
            record_activity(db, request.user, "status", "lead",
                            lead["contactName"].get<std::string>(),
                            codes::lead_status_label(status));
        });
        // The copy in `lead` still holds the old status and lacks the new event.
        return Answer(load_lead(db, id));
    });
}

// `managerId` comes as the picker's value: the member's id in digits, or "" for nobody.
std::optional<std::int64_t> manager_choice(const json& body) {
    auto it = body.find("managerId");
    // A plain positive JSON number is accepted as well, so 17 and "17" name the same member.
    if (it != body.end() && it->is_number_integer() && it->get<std::int64_t>() > 0) {
        return it->get<std::int64_t>();
    }
    // A missing key counts as nobody, just like null or "": an assign request without managerId
    // takes the lead away from its manager.
    if (it == body.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty())) {
        return std::nullopt;
    }
    // Values of other kinds, such as true, 1.5 or 0, become an empty text here and so fail the
    // parsing below.
    const std::string text = it->is_string() ? it->get<std::string>() : "";
    std::int64_t id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The digits must fill the whole text: "12a" stops before its end, " 12" does not start with a
    // digit, and a number too large for 64 bits sets the error code. "0" parses but is below 1.
    if (ec != std::errc{} || end != text.data() + text.size() || id < 1) {
        Form form(body);
        form.error("managerId", "Менеджер", "должно быть идентификатором сотрудника");
        form.finish();
    }
    return id;
}

Answer assign(Request& request) {
    const json body = request.body();
    const std::optional<std::int64_t> manager = manager_choice(body);
    return request.db().with([&](Connection& db) {
        json lead = lead_for_change(db, request, "leads.assign");
        const std::int64_t id = lead["id"].get<std::int64_t>();
        if (manager &&
            !db.integer("SELECT 1 FROM users WHERE id = ? AND status <> 'Suspended'", {*manager})) {
            Form form(body);
            form.error("managerId", "Менеджер", "сотрудник не найден или заблокирован");
            form.finish();
        }
        // Handing the lead over needs the right over the one who receives it as well; taking
        // it away from everybody needs only the right over the lead.
        if (manager) require_receiver(db, request.user, "leads.assign", *manager);
        // Two empty values are equal as well, so clearing a lead that has no manager writes
        // nothing and adds no event.
        if (manager_of(lead) == manager) return Answer(lead);
        db.transaction([&] {
            // Nobody is stored as NULL, which puts the lead back in the queue.
            db.run("UPDATE leads SET assigned_manager_id = ? WHERE id = ?",
                   {nullable(manager), id});
            add_event(db, request.user, id, "Назначение",
                      manager ? "Ответственный: " + member_name(db, *manager)
                              : std::string("Ответственный снят"));
            record_activity(db, request.user, "update", "lead",
                            lead["contactName"].get<std::string>());
        });
        return Answer(load_lead(db, id));
    });
}

// Needs the right to edit the lead, not just to view it. The comment is stored as an ordinary
// history event, without an entry in the agency's activity record, and the answer is the whole
// lead, with its full history, rather than the new comment alone.
Answer comment(Request& request) {
    json body = request.body();
    Form form(body);
    const std::string text = form.required_text("text", "Комментарий", 4000);
    form.finish();
    return request.db().with([&](Connection& db) {
        json lead = lead_for_change(db, request, "leads.edit");
        const std::int64_t id = lead["id"].get<std::int64_t>();
        add_event(db, request.user, id, "Комментарий", text);
        return Answer(201, load_lead(db, id));
    });
}

}  // namespace

void register_leads(Router& router) {
    router.get("/api/v1/leads", list);
    router.get(R"(/api/v1/leads/(\d+))", one);
    router.post("/api/v1/leads", create);
    router.patch(R"(/api/v1/leads/(\d+)/status)", change_status);
    router.patch(R"(/api/v1/leads/(\d+)/assign)", assign);
    router.post(R"(/api/v1/leads/(\d+)/activities)", comment);
}

}  // namespace tvrl::demo
