#include "access.hpp"
#include "endpoints.hpp"
#include "form.hpp"
#include "text.hpp"

namespace tvrl::demo {
namespace {

// A client has no responsible member of its own: a member reaches the clients of the leads
// they may reach with `key`. The condition is on the leads aliased `l`; empty for "all".
Where leads_in_scope(const Caller& user, std::string_view key) {
    Where scope;
    restrict_to_scope(scope, user, key, "l.assigned_manager_id");
    return scope;
}

// " WHERE (scope) AND " or " WHERE ", to be followed by a condition of the lead `l`.
std::string leads_where(const Where& scope) {
    return scope.sql().empty() ? " WHERE " : scope.sql() + " AND ";
}

void require_client_in_scope(Connection& db, const Caller& user, std::string_view key,
                             std::int64_t client_id) {
    const Where scope = leads_in_scope(user, key);
    if (scope.sql().empty()) return;
    SqlParams params = scope.params();
    params.emplace_back(client_id);
    if (!db.integer("SELECT 1 FROM leads l" + leads_where(scope) + "l.client_id = ? LIMIT 1",
                    params)) {
        refuse_permission(key);
    }
}

// What the search text asks for: a run of digits is looked up among the phones, anything with
// a letter among the names. A number typed with the 8 dialled at home for +7 ("8 918 …") is
// also looked up as the beginning of a stored +7 number, and one typed with +7 as the
// beginning of a stored 8 number.
struct Search {
    std::optional<std::string> digits;
    std::optional<std::string> name;
    std::optional<std::string> national_start;
};

Search search_of(const std::optional<std::string>& q) {
    if (!q) return {};
    const auto first = q->find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::string text = q->substr(first, q->find_last_not_of(" \t") - first + 1);
    // Punctuation alone ("()", "--") is no number: it is looked up among the names, where it
    // finds what holds it, instead of filtering nothing.
    if (std::string digits = digits_of(text);
        !digits.empty() && text.find_first_not_of("0123456789+()- ") == std::string::npos) {
        // A number begun as dialled at home (8) or from abroad (+7) also finds the numbers
        // stored the other way.
        std::optional<std::string> national_start;
        const bool from_abroad = text.starts_with("+7") || text.starts_with('7');
        if ((text.front() == '8' || from_abroad) && digits.size() > 1) {
            national_start = (digits.front() == '8' ? "7" : "8") + digits.substr(1);
        }
        return {std::move(digits), std::nullopt, std::move(national_start)};
    }
    return {std::nullopt, fold_text(text), std::nullopt};
}

Answer list(Request& request) {
    const Where scope = leads_in_scope(request.user, "leads.view");
    const Search search = search_of(request.filter("q"));
    const Paging paging = request.paging();

    // A search by number starts from the index of phone tails: a range of the key, then the
    // matching clients by id.
    std::string from = " FROM clients c";
    SqlParams from_params;
    if (search.digits && !search.digits->empty()) {
        from =
            " FROM (SELECT DISTINCT client_id FROM client_phone_tails WHERE tail >= ? AND tail < "
            "?) m JOIN clients c ON c.id = m.client_id";
        from_params = {*search.digits, *search.digits + ":"};  // ':' sorts right after '9'
        if (search.national_start) {
            from =
                " FROM (SELECT client_id FROM client_phone_tails WHERE tail >= ? AND tail < ? "
                "UNION SELECT id FROM clients WHERE phone_digits >= ? AND phone_digits < ?) m "
                "JOIN clients c ON c.id = m.client_id";
            from_params.emplace_back(*search.national_start);
            from_params.emplace_back(*search.national_start + ":");
        }
    }
    Where where;
    if (!scope.sql().empty()) {
        where.add("EXISTS (SELECT 1 FROM leads l" + leads_where(scope) + "l.client_id = c.id)",
                  scope.params());
    }
    if (search.name) where.add("instr(fold(c.name), ?) > 0", {*search.name});

    SqlParams count_params = from_params;
    count_params.insert(count_params.end(), where.params().begin(), where.params().end());
    // The lead count is of the leads the member may see, as the card lists them.
    SqlParams page_params = scope.params();
    page_params.insert(page_params.end(), count_params.begin(), count_params.end());
    page_params.emplace_back(paging.size);
    page_params.emplace_back(paging.offset());

    return request.db().with([&](Connection& db) {
        const auto total = db.integer("SELECT COUNT(*)" + from + where.sql(), count_params);
        auto items = db.rows(
            "SELECT c.id, c.name, c.phone, c.email, c.created_at AS createdAt, (SELECT COUNT(*) "
            "FROM leads l" +
                leads_where(scope) + "l.client_id = c.id) AS leadCount" + from + where.sql() +
                " ORDER BY c.id DESC LIMIT ? OFFSET ?",
            page_params);
        return paged(std::move(items), total.value_or(0));
    });
}

json load_client(Connection& db, const Caller& user, std::int64_t id) {
    auto client = db.row(
        "SELECT id, name, phone, email, notes, created_at AS createdAt FROM clients WHERE id = ?",
        {id});
    if (!client) not_found("Клиент не найден.");
    require_client_in_scope(db, user, "leads.view", id);
    const Where scope = leads_in_scope(user, "leads.view");
    SqlParams params = scope.params();
    params.emplace_back(id);
    (*client)["leads"] = db.rows(
        "SELECT l.id, l.contact_name AS contactName, l.status, l.source, "
        "l.assigned_manager_id AS assignedManagerId, l.created_at AS createdAt FROM leads l" +
            leads_where(scope) + "l.client_id = ? ORDER BY l.created_at DESC, l.id DESC",
        params);
    return *client;
}

Answer one(Request& request) {
    const std::int64_t id = request.path_id();
    return request.db().with([&](Connection& db) { return load_client(db, request.user, id); });
}

Answer update(Request& request) {
    const std::int64_t id = request.path_id();
    require(request.user, "leads.edit");
    json body = request.body();
    Form form(body);
    const std::string name = form.required_text("name", "Имя");
    const auto phone = form.phone("phone", "Телефон");
    const auto email = form.email("email", "Email");
    const auto notes = form.text("notes", "Заметки");
    return request.db().with([&](Connection& db) {
        if (!db.integer("SELECT 1 FROM clients WHERE id = ?", {id})) {
            not_found("Клиент не найден.");
        }
        require_client_in_scope(db, request.user, "leads.edit", id);
        form.finish();
        db.run("UPDATE clients SET name = ?, phone = ?, email = ?, notes = ? WHERE id = ?",
               {name, nullable(phone), nullable(email), nullable(notes), id});
        return load_client(db, request.user, id);
    });
}

}  // namespace

void register_clients(Router& router) {
    router.get("/api/v1/clients", list);
    router.get(R"(/api/v1/clients/(\d+))", one);
    router.put(R"(/api/v1/clients/(\d+))", update);
}

}  // namespace tvrl::demo
