/*
 * Serves the agency's objects over HTTP: the list, single records, and changes to their fields,
 * status, manager and publication. Handlers given an id call require_on_object before their own
 * queries; it refuses a missing object or a missing right, so the rows read afterwards are
 * dereferenced unchecked. Input is gathered in a Form whose errors pile up until finish(), which
 * has to come before the first write because the code after it takes the values as valid. A change
 * and its history or activity entry share one transaction. Searching depends on
 * prepare_object_search having added the folded text column and the triggers that keep it current.
 */
#include "objects.hpp"

#include <cmath>
#include <filesystem>

#include "access.hpp"
#include "activity.hpp"
#include "catalogue.hpp"
#include "endpoints.hpp"
#include "form.hpp"
#include "text.hpp"

namespace tvrl::demo {
namespace {

// Scope checks treat an object without a manager as its author's, so that whoever created it
// still reaches it.
constexpr const char* kResponsible = "COALESCE(o.assigned_manager_id, o.created_by_id)";

// What the list's `q` looks in: the title and the address as searches compare them. Stored with
// the row (`search_text`) so that a search reads it instead of folding every row per request.
constexpr const char* kSearchText = "fold(title || ' ' || COALESCE(address, ''))";

// The aliases become the JSON keys. The owner's price is left out, so list rows need no masking.
// The table alias `o` is what kResponsible and the conditions in list() refer to.
constexpr const char* kListColumns =
    "SELECT o.id, o.title, o.property_type AS propertyType, o.deal_type AS dealType, o.price, "
    "o.status, o.assigned_manager_id AS assignedManagerId, "
    "COALESCE(o.assigned_manager_id, o.created_by_id) AS responsibleId, o.address, "
    "o.total_area AS totalArea, o.rooms, o.created_at AS createdAt FROM objects o";

// Selects ownerPrice for whoever asks, so the result has to pass through load_record, which uses
// responsibleId to decide whether to blank it.
constexpr const char* kRecordColumns =
    "SELECT o.id, o.title, o.property_type AS propertyType, o.deal_type AS dealType, o.status, "
    "o.price, o.owner_price AS ownerPrice, o.total_area AS totalArea, o.rooms, o.floor, "
    "o.floors_total AS floorsTotal, o.description, o.assigned_manager_id AS assignedManagerId, "
    "o.created_by_id AS createdById, "
    "COALESCE(o.assigned_manager_id, o.created_by_id) AS responsibleId, o.address, o.lat, o.lon, "
    "o.address_parts AS addressParts, o.created_at AS createdAt, o.updated_at AS updatedAt "
    "FROM objects o WHERE o.id = ?";

namespace vocab {
// The accepted codes are derived from the label tables, so a code added there is accepted here and
// gets its label in the PDF together. These arrays have static storage, which the spans in
// kCodeAttributes need.
constexpr auto renovation = codes::codes_of(codes::renovation_labels);
constexpr auto building = codes::codes_of(codes::building_labels);
constexpr auto balcony = codes::codes_of(codes::balcony_labels);
constexpr auto bathroom = codes::codes_of(codes::bathroom_labels);
constexpr auto parking = codes::codes_of(codes::parking_labels);
constexpr auto lot = codes::codes_of(codes::lot_labels);
// These two lists are written out by hand. "Daily" is also compared literally by price_text in
// object_pdf.cpp, so renaming it here alone would turn daily rents into monthly ones.
constexpr std::string_view rights[] = {"Owner", "Agent"};
constexpr std::string_view rent_period[] = {"LongTerm", "Daily"};
constexpr auto commercial = codes::codes_of(codes::commercial_labels);
}  // namespace vocab

// The bounds go to Form::number; `whole` is enforced separately in read_attributes.
struct NumberAttribute {
    std::string_view key, label;
    double min, max;
    bool whole;
};
// One row here both accepts the attribute on writing and returns it on reading, since
// read_attributes and full_attributes loop over the same tables. A sent key found in none of the
// tables, metroName aside, is not stored.
constexpr NumberAttribute kNumberAttributes[] = {
    {"livingArea", "Жилая, м²", 0, 100000, false},
    {"kitchenArea", "Кухня, м²", 0, 10000, false},
    {"landArea", "Участок, сот.", 0, 1000000, false},
    {"ceilingHeight", "Высота потолков, м", 1, 30, false},
    {"buildYear", "Год постройки", 1700, 2100, true},
    {"metroTimeMin", "До метро, мин", 0, 600, true},
    {"depositAmount", "Сумма залога, ₽", 0, 1e12, false},
};

// `allowed` is a view and owns nothing, so it must point at an array that lives as long as the
// program.
struct CodeAttribute {
    std::string_view key, label;
    std::span<const std::string_view> allowed;
};
constexpr CodeAttribute kCodeAttributes[] = {
    {"renovation", "Ремонт", vocab::renovation},
    {"buildingType", "Материал дома", vocab::building},
    {"balcony", "Балкон", vocab::balcony},
    {"bathroom", "Санузел", vocab::bathroom},
    {"parking", "Парковка", vocab::parking},
    {"lotType", "Тип участка", vocab::lot},
    {"propertyRights", "Право собственности", vocab::rights},
    {"rentPeriod", "Период аренды", vocab::rent_period},
    {"commercialType", "Тип объекта", vocab::commercial},
};

// Flags have no unset state: one that was not given is stored and returned as false, where the
// other attributes use null.
constexpr std::pair<std::string_view, std::string_view> kFlagAttributes[] = {
    {"isStudio", "Студия"},
    {"isNewBuilding", "Новостройка"},
    {"haggle", "Торг"},
    {"mortgage", "Ипотека"},
    {"hasLift", "Лифт"},
    {"hasRubbishChute", "Мусоропровод"},
    {"requiresDeposit", "Требуется залог"},
};

// The parts read_address copies as text; other keys in the sent address are ignored, except lat
// and lon, which are handled apart because they are numbers with limits.
constexpr std::string_view kAddressTexts[] = {
    "value",  "fiasId", "postalCode", "region", "area",    "city",      "settlement",
    "street", "house",  "block",      "flat",   "kladrId", "fiasLevel", "qcGeo"};

// Missing, null and "" all count as not given, so a cleared choice is not reported as an invalid
// code. A string of spaces still counts as given.
bool absent(const json& body, std::string_view key) {
    auto it = body.find(key);
    return it == body.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty());
}

// Every characteristic, with the defaults the editor expects for those never set.
json full_attributes(const json& stored) {
    json out = json::object();
    for (const auto& a : kNumberAttributes) out[a.key] = nullptr;
    for (const auto& a : kCodeAttributes) out[a.key] = nullptr;
    out["metroName"] = nullptr;
    for (const auto& [key, label] : kFlagAttributes) out[key] = false;
    if (stored.is_object()) {
        // The loop runs over the defaults, not over what is stored: stored {"hasLift": null,
        // "old": 1} gives hasLift false and no "old" key.
        for (auto& [key, value] : out.items()) {
            if (stored.contains(key) && !stored[key].is_null()) value = stored[key];
        }
    }
    return out;
}

// The characteristics as they are stored: checked, and those that do not apply to this kind of
// object or deal cleared whatever was sent.
json read_attributes(Form& form, const json& sent, const std::string& property_type,
                     const std::string& deal_type) {
    json out = json::object();
    if (!sent.is_object()) {
        // The empty result is not stored, because the error makes the caller's finish() refuse the
        // request.
        form.error("attributes", "Дополнительные характеристики", "должно быть объектом");
        return out;
    }
    // The nested object gets a Form of its own so that keys are looked up inside it; adopt() below
    // hands its errors to the outer form under "attributes".
    Form fields(sent);
    for (const auto& a : kNumberAttributes) {
        const auto value = fields.number(a.key, a.label, a.min, a.max);
        // 1998.5 as buildYear passes the range but is reported here and set to null. Valid whole
        // numbers stay doubles in the JSON, so readers convert them, as the PDF does for the year.
        const bool fraction = value && a.whole && std::floor(*value) != *value;
        if (fraction) fields.error(a.key, a.label, "должно быть целым числом");
        out[a.key] = value && !fraction ? json(*value) : json(nullptr);
    }
    for (const auto& a : kCodeAttributes) {
        // An empty string clears the attribute because absent() is asked before the code is
        // checked against the allowed list.
        out[a.key] =
            absent(sent, a.key) ? json(nullptr) : json(fields.code(a.key, a.label, a.allowed, "-"));
    }
    const auto metro = fields.text("metroName", "Метро", 100);
    out["metroName"] = metro ? json(*metro) : json(nullptr);
    for (const auto& [key, label] : kFlagAttributes) out[key] = fields.flag(key, label, false);
    // Errors are passed on before the clearing below, so an invalid commercialType is refused even
    // on an object that would lose it anyway.
    form.adopt(fields, "attributes");
    // The order matters: the deal clears the deposit flag first, and the flag then clears the
    // amount. A sale sent with requiresDeposit true and depositAmount 50000 ends with false and
    // null.
    if (deal_type != "Rent") {
        out["rentPeriod"] = nullptr;
        out["requiresDeposit"] = false;
    }
    if (!out["requiresDeposit"].get<bool>()) out["depositAmount"] = nullptr;
    if (property_type != "Commercial") out["commercialType"] = nullptr;
    return out;
}

// The structured address the editor sends, merged over what is stored: keys it leaves out (the
// parts it never loaded) keep their stored values.
struct AddressParts {
    json parts;  // null: no address
};

// Null removes the address altogether, while an object is merged key by key: stored city "Казань"
// and flat "5" with a sent flat of null keep the city and clear the flat. The null parts returned
// on an error look the same as a removal, so the caller must run form.finish() before writing.
AddressParts read_address(Form& form, const json& sent, const json& stored) {
    if (sent.is_null()) return {nullptr};
    if (!sent.is_object()) {
        form.error("address", "Адрес", "должно быть объектом");
        return {nullptr};
    }
    json parts = stored.is_object() ? stored : json::object();
    for (auto key : kAddressTexts) {
        auto it = sent.find(key);
        if (it == sent.end()) continue;
        if (it->is_null()) {
            parts[key] = nullptr;
        } else if (it->is_string() && it->get<std::string>().size() <= 500) {
            // size() above counts bytes, so 500 allows about 250 Cyrillic letters in UTF-8. Empty
            // text becomes null, leaving a single form for a cleared part.
            const std::string text = it->get<std::string>();
            parts[key] = text.empty() ? json(nullptr) : json(text);
        } else if (it->is_number() && (key == "fiasLevel" || key == "qcGeo")) {
            parts[key] = *it;
        } else {
            form.error("address." + std::string(key), "Адрес", "недопустимое значение");
        }
    }
    // The limit applies on both sides of zero: a lat of -90 passes, 90.5 does not. Null clears the
    // coordinate, and one that is not sent keeps its stored value.
    for (auto [key, limit] : {std::pair{"lat", 90.0}, std::pair{"lon", 180.0}}) {
        auto it = sent.find(key);
        if (it == sent.end()) continue;
        if (it->is_null() || (it->is_number() && std::fabs(it->get<double>()) <= limit)) {
            parts[key] = *it;
        } else {
            form.error(std::string("address.") + key, "Адрес", "неверные координаты");
        }
    }
    // Checked after the merge, so a request that changes just the flat passes when the stored
    // address already has its `value`. That text is what fills the address column.
    if (!parts["value"].is_string()) {
        form.error("address.value", "Адрес", "пустая строка адреса");
        return {nullptr};
    }
    return {parts};
}

// The record as one(), create() and update() return it. It checks no right to the object itself;
// that is left to the caller. A hidden owner's price stays in the answer as null, which is why
// update() must not take a null from such a caller at its word.
json load_record(Connection& db, const Caller& user, std::int64_t id) {
    auto record = db.row(kRecordColumns, {id});
    if (!record) not_found("Объект не найден.");
    if (!sees_owner_price(db, user, (*record)["responsibleId"])) (*record)["ownerPrice"] = nullptr;
    return *record;
}

// Takes a JSON integer or a string of digits; "+5", "-5" and " 5" give nothing. At most 18 digits
// are let through, since the largest int64 has 19 and std::stoll would throw on overflow. Whether
// such a member exists is for the caller to look up.
std::optional<std::int64_t> member_id(const json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (!text.empty() && text.size() < 19 &&
            text.find_first_not_of("0123456789") == std::string::npos) {
            return std::stoll(text);
        }
    }
    return std::nullopt;
}

// Tells two cases apart for the history text: no manager at all, and an id that no longer has a
// row in users.
std::string member_name(Connection& db, const json& id) {
    if (!id.is_number()) return "не назначен";
    auto row =
        db.row("SELECT display_name AS name FROM users WHERE id = ?", {id.get<std::int64_t>()});
    return row ? (*row)["name"].get<std::string>() : "—";
}

// An unknown code comes back as it is. That view then points into the argument, so the caller must
// keep the argument alive or copy the result, as change_status does.
std::string_view status_label(std::string_view code) {
    static constexpr std::pair<std::string_view, std::string_view> labels[] = {
        {"Draft", "Черновик"}, {"OnModeration", "На модерации"},
        {"Active", "Активен"}, {"Reserved", "Бронь"},
        {"Sold", "Продан"},    {"Rented", "Сдан"},
        {"Archived", "Архив"}};
    for (auto [c, label] : labels)
        if (c == code) return label;
    return code;
}

// --- the list and one object ---

Answer list(Request& request) {
    Where where;
    // The scope goes into the same Where as the filters, so the total also counts just what the
    // member may see.
    restrict_to_scope(where, request.user, "objects.view", kResponsible);
    if (auto type = request.code_filter("type", codes::property_types)) {
        where.add("o.property_type = ?", {*type});
    }
    if (auto deal = request.code_filter("deal", codes::deal_types)) {
        where.add("o.deal_type = ?", {*deal});
    }
    if (auto status = request.code_filter("status", codes::object_statuses)) {
        where.add("o.status = ?", {*status});
    }
    if (auto q = request.filter("q")) {
        // The query is folded like the stored search_text, otherwise the two would not compare
        // equal. Matching uses instr, so % and _ in a query are ordinary characters.
        const std::string folded = fold_text(*q);
        const auto first = folded.find_first_not_of(" \t\r\n");
        if (first != std::string::npos) {
            // Spaces at the ends are cut: for "  abc " first is 2 and last is 4, which leaves
            // three characters. A query of nothing but whitespace adds no condition and the list
            // stays unfiltered.
            const auto last = folded.find_last_not_of(" \t\r\n");
            where.add("instr(o.search_text, ?) > 0", {folded.substr(first, last - first + 1)});
        }
    }
    // Compares the assigned manager alone, unlike the scope above: an unassigned object is not
    // found under its author here.
    if (auto manager = request.id_filter("manager")) {
        where.add("o.assigned_manager_id = ?", {*manager});
    }
    const Paging paging = request.paging();
    return request.db().with([&](Connection& db) {
        auto total = db.integer("SELECT COUNT(*) FROM objects o" + where.sql(), where.params());
        // created_at has a resolution of seconds, so the id breaks ties and keeps rows from moving
        // between pages. The order matches the objects_search index; changing one without the
        // other would cost the index its use for sorting.
        auto items = db.rows(std::string(kListColumns) + where.sql() +
                                 " ORDER BY o.created_at DESC, o.id DESC LIMIT ? OFFSET ?",
                             where.params_with({paging.size, paging.offset()}));
        return paged(std::move(items), total.value_or(0));
    });
}

Answer one(Request& request) {
    const std::int64_t id = request.path_id();
    return request.db().with([&](Connection& db) {
        // Called for its refusal; the head it returns is not needed here.
        require_on_object(db, request.user, "objects.view", id);
        return load_record(db, request.user, id);
    });
}

Answer attributes(Request& request) {
    const std::int64_t id = request.path_id();
    return request.db().with([&](Connection& db) {
        require_on_object(db, request.user, "objects.view", id);
        auto row = db.row("SELECT attributes FROM objects WHERE id = ?", {id});
        return full_attributes((*row)["attributes"]);
    });
}

Answer history(Request& request) {
    const std::int64_t id = request.path_id();
    return request.db().with([&](Connection& db) {
        require_on_object(db, request.user, "objects.view", id);
        // The id keeps entries of the same second in the order they were written. The LEFT JOIN
        // keeps entries without a matching user, with userName null.
        return db.rows(
            "SELECT h.at, h.type, h.text, u.display_name AS userName FROM object_history h "
            "LEFT JOIN users u ON u.id = h.user_id WHERE h.object_id = ? ORDER BY h.at, h.id",
            {id});
    });
}

// Where the member last put an object: the new object's form starts there.
Answer last_location(Request& request) {
    return request.db().with([&](Connection& db) {
        // Picks by creation time, not by the last edit, and passes over objects saved without an
        // address.
        auto row = db.row(
            "SELECT address_parts AS parts FROM objects WHERE created_by_id = ? AND "
            "address_parts IS NOT NULL ORDER BY created_at DESC, id DESC LIMIT 1",
            {request.user.id});
        json out = {{"region", nullptr}, {"locality", nullptr}};
        if (row && (*row)["parts"].is_object()) {
            const json& parts = (*row)["parts"];
            out["region"] = parts.value("region", json(nullptr));
            // value() turns a missing key into null, so absent and null are treated alike: with
            // city null and settlement "Лесное" the locality is "Лесное". A member with no such
            // object gets both fields as null.
            out["locality"] = parts.value("city", json(nullptr)).is_string()
                                  ? parts["city"]
                                  : parts.value("settlement", json(nullptr));
        }
        return out;
    });
}

// A presentation is only useful with a phone to call: without one of their own, members are
// offered the author's contacts.
Answer pdf_contact(Request& request) {
    return request.db().with([&](Connection& db) {
        // The query returns a value only when the phone is filled in, so the presence of the
        // optional is the answer, not the number in it.
        auto phone =
            db.integer("SELECT 1 FROM users WHERE id = ? AND phone IS NOT NULL AND phone <> ''",
                       {request.user.id});
        return json{{"contact", phone ? "printer" : "creator"}};
    });
}

// --- create, update, delete ---

struct MainFields {
    std::string title;
    // Rooms and floors are doubles because that is what form.number gives; read_main lets only
    // whole ones through to whole().
    std::optional<double> price, owner_price, total_area, rooms, floor, floors_total;
    std::optional<std::string> description;
};

// Shared by create() and update(). Errors are added to the form and reading goes on, so the caller
// has to run finish() before using the result.
MainFields read_main(Form& form) {
    MainFields f;
    f.title = form.required_text("title", "Название", 200);
    f.price = form.number("price", "Цена, ₽", 0, 1e12);
    f.owner_price = form.number("ownerPrice", "Цена собственника, ₽", 0, 1e12);
    f.total_area = form.number("totalArea", "Площадь, м²", 0, 1000000);
    f.rooms = form.number("rooms", "Комнат", 0, 200);
    f.floor = form.number("floor", "Этаж", -5, 300);
    f.floors_total = form.number("floorsTotal", "Этажность", 1, 300);
    f.description = form.text("description", "Описание", 10000);
    // The tuples hold pointers so that a fractional value can be reset in place. A floor of 3.5
    // then gets this one error and does not go on to the comparison with the number of storeys.
    for (auto [value, key, label] :
         {std::tuple{&f.rooms, "rooms", "Комнат"}, std::tuple{&f.floor, "floor", "Этаж"},
          std::tuple{&f.floors_total, "floorsTotal", "Этажность"}}) {
        if (*value && std::floor(**value) != **value) {
            form.error(key, label, "должно быть целым числом");
            value->reset();
        }
    }
    // Compared when both are known: floor 7 of 5 is an error, a basement at -1 passes.
    if (f.floor && f.floors_total && *f.floor > *f.floors_total) {
        form.error("floor", "Этаж", "больше этажности дома");
    }
    return f;
}

// The cast drops any fraction, which loses nothing after read_main's check, and its limits keep
// the values far within int64.
SqlValue whole(const std::optional<double>& v) {
    return v ? SqlValue(static_cast<std::int64_t>(*v)) : SqlValue(nullptr);
}

// No address, a missing key and a null part all become NULL in the column. contains() has to come
// before the lookup, since [] on a const json needs an existing key.
SqlValue address_field(const AddressParts& a, const char* key) {
    if (!a.parts.is_object() || !a.parts.contains(key) || a.parts[key].is_null()) return nullptr;
    if (a.parts[key].is_number()) return a.parts[key].get<double>();
    return a.parts[key].get<std::string>();
}

Answer create(Request& request) {
    // The general right is checked before the body is read; the right to hand the object to
    // another member needs the database and comes later.
    require(request.user, "objects.create");
    json body = request.body();
    Form form(body);
    MainFields f = read_main(form);
    const std::string type = form.code("propertyType", "Тип", codes::property_types, "");
    const std::string deal = form.code("dealType", "Сделка", codes::deal_types, "");
    std::optional<std::int64_t> manager;
    if (!absent(body, "assignedManagerId")) {
        manager = member_id(body["assignedManagerId"]);
        if (!manager)
            form.error("assignedManagerId", "Менеджер", "должно быть идентификатором записи");
    }
    // A new object has nothing to merge over, hence the null for the stored parts.
    const AddressParts address = read_address(form, body.value("address", json(nullptr)), nullptr);
    // With no attributes sent an empty object is still run through read_attributes, so the row is
    // stored with the full set of keys at their defaults.
    const json attrs = body.contains("attributes") && !body["attributes"].is_null()
                           ? read_attributes(form, body["attributes"], type, deal)
                           : read_attributes(form, json::object(), type, deal);

    return request.db().with([&](Connection& db) {
        // The lookup comes before finish() so that an unknown or suspended manager is reported
        // together with the other field errors.
        if (manager &&
            !db.integer("SELECT 1 FROM users WHERE id = ? AND status <> 'Suspended'", {*manager})) {
            form.error("assignedManagerId", "Менеджер", "сотрудник не найден или заблокирован");
        }
        form.finish();
        // Giving the object to someone else is an assignment and needs that right as well.
        if (manager && *manager != request.user.id) {
            require_receiver(db, request.user, "objects.assign", *manager);
        }
        const std::string now = iso_utc(now_seconds());
        // The object, its first history entry and the activity entry are committed together. The
        // status is fixed to 'Draft' in the statement, so one sent by the client has no effect.
        const std::int64_t id = db.transaction([&] {
            const std::int64_t object_id = db.insert(
                "INSERT INTO objects (title, property_type, deal_type, status, price, owner_price, "
                "total_area, rooms, floor, floors_total, description, assigned_manager_id, "
                "created_by_id, address, lat, lon, address_parts, attributes, created_at, "
                "updated_at) VALUES (?, ?, ?, 'Draft', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, "
                "?)",
                {f.title, type, deal, nullable(f.price), nullable(f.owner_price),
                 nullable(f.total_area), whole(f.rooms), whole(f.floor), whole(f.floors_total),
                 nullable(f.description), nullable(manager), request.user.id,
                 address_field(address, "value"), address_field(address, "lat"),
                 address_field(address, "lon"),
                 address.parts.is_null() ? SqlValue(nullptr) : SqlValue(address.parts.dump()),
                 attrs.dump(), now, now});
            record_history(db, object_id, request.user, "Создан",
                           "Объект создал(а) " + request.user.name);
            record_activity(db, request.user, "create", "object", f.title);
            return object_id;
        });
        // Read back from the database so that the answer has the stored form, with the owner's
        // price hidden from those who may not see it.
        return Answer(201, load_record(db, request.user, id));
    });
}

Answer update(Request& request) {
    const std::int64_t id = request.path_id();
    json body = request.body();
    return request.db().with([&](Connection& db) {
        json head = require_on_object(db, request.user, "objects.edit", id);
        auto stored = db.row(
            "SELECT property_type AS type, deal_type AS deal, address_parts AS parts, "
            "attributes FROM objects WHERE id = ?",
            {id});
        Form form(body);
        MainFields f = read_main(form);
        // Type and deal come from the row, not the body: the UPDATE below does not write them, and
        // attributes checked against other values would not fit the stored object.
        const std::string type = (*stored)["type"], deal = (*stored)["deal"];
        const bool has_address = body.contains("address");
        // A missing key leaves the address alone and an explicit null removes it. The empty
        // AddressParts used when the key is missing is not written, because has_address guards
        // that statement.
        const AddressParts address =
            has_address ? read_address(form, body["address"], (*stored)["parts"]) : AddressParts{};
        // No `attributes` in the body leaves the stored ones as they are.
        const bool has_attributes = body.contains("attributes") && !body["attributes"].is_null();
        const json attrs =
            has_attributes ? read_attributes(form, body["attributes"], type, deal) : json();
        form.finish();

        // Someone who is not shown the owner's price sends back the null they were given; that
        // must not wipe it.
        const bool owner_price = sees_owner_price(db, request.user, head["responsibleId"]);
        db.transaction([&] {
            // These columns are overwritten on each update: an optional left empty by read_main is
            // stored as NULL. A client therefore has to send the main fields in full, unlike the
            // address and the attributes.
            db.run(
                "UPDATE objects SET title = ?, price = ?, total_area = ?, rooms = ?, floor = ?, "
                "floors_total = ?, description = ?, updated_at = ? WHERE id = ?",
                {f.title, nullable(f.price), nullable(f.total_area), whole(f.rooms), whole(f.floor),
                 whole(f.floors_total), nullable(f.description), iso_utc(now_seconds()), id});
            if (owner_price) {
                db.run("UPDATE objects SET owner_price = ? WHERE id = ?",
                       {nullable(f.owner_price), id});
            }
            if (has_address) {
                db.run(
                    "UPDATE objects SET address = ?, lat = ?, lon = ?, address_parts = ? WHERE "
                    "id = ?",
                    {address_field(address, "value"), address_field(address, "lat"),
                     address_field(address, "lon"),
                     address.parts.is_null() ? SqlValue(nullptr) : SqlValue(address.parts.dump()),
                     id});
            }
            if (has_attributes) {
                db.run("UPDATE objects SET attributes = ? WHERE id = ?", {attrs.dump(), id});
            }
            // An edit is noted in the activity log but adds nothing to the object's own history.
            record_activity(db, request.user, "update", "object", f.title);
        });
        return load_record(db, request.user, id);
    });
}

// Paths are collected first, the rows go in one transaction, and the files are removed last. A
// failed transaction thus leaves the files in place for the object that still exists.
Answer remove(Request& request) {
    const std::int64_t id = request.path_id();
    std::vector<std::string> files;
    request.db().with([&](Connection& db) {
        json head = require_on_object(db, request.user, "objects.delete", id);
        if (db.integer("SELECT 1 FROM deals WHERE object_id = ? LIMIT 1", {id})) {
            refuse(409, "Объект нельзя удалить: по нему есть сделки. Переведите его в архив.");
        }
        // Photos, thumbnails and comment attachments are listed before the delete, while the
        // object's rows can still name them.
        for (const auto& row : db.rows(
                 "SELECT path FROM object_photos WHERE object_id = ? UNION ALL "
                 "SELECT thumb_path FROM object_photos WHERE object_id = ? AND thumb_path IS NOT "
                 "NULL UNION ALL SELECT attachment_path FROM object_comments WHERE object_id = ? "
                 "AND attachment_path IS NOT NULL",
                 {id, id, id})) {
            files.push_back(row["path"].get<std::string>());
        }
        db.transaction([&] {
            // Leads and tasks about the object outlive it; they only lose the link.
            db.run("UPDATE leads SET object_id = NULL WHERE object_id = ?", {id});
            db.run("UPDATE tasks SET related_object_id = NULL WHERE related_object_id = ?", {id});
            db.run("DELETE FROM objects WHERE id = ?", {id});
            // The title comes from the head read earlier, as the row is already gone at this
            // point.
            record_activity(db, request.user, "delete", "object", head["title"].get<std::string>());
        });
    });
    for (const auto& file : files) {
        // With an error_code remove() does not throw: a file that is missing or cannot be deleted
        // must not fail the request once the object is gone.
        std::error_code ignored;
        std::filesystem::remove(request.files().root() / file, ignored);
    }
    return Answer::no_content();
}

// --- status, manager, publication ---

Answer change_status(Request& request) {
    const std::int64_t id = request.path_id();
    json body = request.body();
    Form form(body);
    const std::string status = form.code("status", "Статус", codes::object_statuses, "");
    form.finish();
    return request.db().with([&](Connection& db) {
        require_on_object(db, request.user, "objects.change_status", id);
        auto row = db.row("SELECT status, deal_type AS deal FROM objects WHERE id = ?", {id});
        const std::string before = (*row)["status"], deal = (*row)["deal"];
        // "Sold" belongs to sales and "Rented" to rents; other statuses fit both, and no order of
        // transitions is enforced. "Rented" on a sale is refused with 422, naming «Сдан» and
        // «Продажа».
        if ((status == "Sold" && deal != "Sale") || (status == "Rented" && deal != "Rent")) {
            refuse(422, std::string("Статус «") + std::string(status_label(status)) +
                            "» не подходит к сделке «" + (deal == "Rent" ? "Аренда" : "Продажа") +
                            "».");
        }
        // Sending the current status again succeeds but changes nothing: updated_at stays and no
        // history entry is added.
        if (status != before) {
            db.transaction([&] {
                db.run("UPDATE objects SET status = ?, updated_at = ? WHERE id = ?",
                       {status, iso_utc(now_seconds()), id});
                record_history(
                    db, id, request.user, "Статус",
                    std::string(status_label(before)) + " → " + std::string(status_label(status)));
            });
        }
        return json{{"status", status}};
    });
}

// Sets the manager, or removes it when managerId is missing, null or empty; the object then falls
// back to its author for scope checks.
Answer assign(Request& request) {
    const std::int64_t id = request.path_id();
    json body = request.body();
    std::optional<std::int64_t> manager;
    if (!absent(body, "managerId")) {
        manager = member_id(body["managerId"]);
        if (!manager) {
            // A Form is made just to refuse in the same shape as other field errors. The code
            // below counts on finish() not returning here, since a bad id would otherwise pass for
            // a removal.
            Form form(body);
            form.error("managerId", "Менеджер", "должно быть идентификатором сотрудника");
            form.finish();
        }
    }
    return request.db().with([&](Connection& db) {
        json head = require_on_object(db, request.user, "objects.assign", id);
        if (manager) {
            if (!db.integer("SELECT 1 FROM users WHERE id = ? AND status <> 'Suspended'",
                            {*manager})) {
                Form form(body);
                form.error("managerId", "Менеджер", "сотрудник не найден или заблокирован");
                form.finish();
            }
            // Handing over reaches only as far as the right does.
            require_receiver(db, request.user, "objects.assign", *manager);
        }
        // The column itself is read because the head's responsibleId falls back to the author:
        // compared with that, assigning an unassigned object to its author would look like no
        // change.
        auto row = db.row("SELECT assigned_manager_id AS manager FROM objects WHERE id = ?", {id});
        const json before = (*row)["manager"];
        const json after = manager ? json(*manager) : json(nullptr);
        if (before != after) {
            db.transaction([&] {
                db.run("UPDATE objects SET assigned_manager_id = ?, updated_at = ? WHERE id = ?",
                       {nullable(manager), iso_utc(now_seconds()), id});
                // Names are written into the text as they are now, for example "не назначен →
                // Анна", so later renames do not alter old entries.
                record_history(db, id, request.user, "Менеджер",
                               member_name(db, before) + " → " + member_name(db, after));
            });
        }
        return json{{"assignedManagerId", after}};
    });
}

// Starts from platforms, so one the object has not been put on still gives a row, with enabled 0.
// The object's id is tested in the ON clause because in a WHERE it would drop those rows. That id
// is the first parameter; whatever is appended takes the following ones.
constexpr const char* kPublicationRows =
    "SELECT p.code AS platform, p.label, COALESCE(op.enabled, 0) AS enabled FROM platforms p "
    "LEFT JOIN object_publications op ON op.platform_code = p.code AND op.object_id = ? ";

Answer publication(Request& request) {
    const std::int64_t id = request.path_id();
    return request.db().with([&](Connection& db) {
        require_on_object(db, request.user, "objects.view", id);
        return db.rows(std::string(kPublicationRows) + "ORDER BY p.sort_order", {id}, {"enabled"});
    });
}

Answer publish(Request& request) {
    const std::int64_t id = request.path_id();
    json body = request.body();
    Form form(body);
    const auto platform = form.text("platform", "Площадка", 40);
    if (!platform) form.error("platform", "Площадка", "обязательное поле");
    // Strings and numbers are refused, which lets get<bool>() below run without a check.
    if (!body.contains("enabled") || !body["enabled"].is_boolean()) {
        form.error("enabled", "Публикация", "должно быть true или false");
    }
    form.finish();
    const bool enabled = body["enabled"].get<bool>();
    return request.db().with([&](Connection& db) {
        require_on_object(db, request.user, "objects.publish", id);
        auto label = db.row("SELECT label FROM platforms WHERE code = ?", {*platform});
        if (!label) {
            // The first form was finished before the database was opened, so an unknown platform
            // is reported through a second one.
            Form refusal(body);
            refusal.error("platform", "Площадка", "неизвестная площадка");
            refusal.finish();
        }
        db.transaction([&] {
            // Publishing again updates the existing row instead of adding another. SQLite accepts
            // this ON CONFLICT target only with a unique constraint on the same two columns.
            db.run(
                "INSERT INTO object_publications (object_id, platform_code, enabled) VALUES (?, ?, "
                "?) ON CONFLICT (object_id, platform_code) DO UPDATE SET enabled = "
                "excluded.enabled",
                {id, *platform, std::int64_t{enabled}});
            // Written even when the setting did not change, unlike the entries for status and
            // manager.
            record_history(db, id, request.user, "Публикация",
                           (*label)["label"].get<std::string>() +
                               (enabled ? ": опубликован" : ": снят с публикации"));
        });
        // The same query as publication(), narrowed to one platform, so the client gets a row of
        // the same shape. The platform was found above, so there is a row to dereference.
        return *db.row(std::string(kPublicationRows) + "WHERE p.code = ?", {id, *platform},
                       {"enabled"});
    });
}

}  // namespace

// The few fields that rights checks need. responsibleId is null when the object has neither a
// manager nor an author.
json object_head(Connection& db, std::int64_t object_id) {
    auto head = db.row(
        "SELECT id, title, COALESCE(assigned_manager_id, created_by_id) AS responsibleId, "
        "created_by_id AS createdById FROM objects WHERE id = ?",
        {object_id});
    if (!head) not_found("Объект не найден.");
    return *head;
}

// Existence is checked before the right, so an unknown id gives "not found" whatever rights the
// member has. The right is judged against the responsible member, with nullopt standing for
// nobody. The head is returned so that callers can use the title or author without another query.
json require_on_object(Connection& db, const Caller& user, std::string_view key,
                       std::int64_t object_id) {
    json head = object_head(db, object_id);
    const json& responsible = head["responsibleId"];
    require_on(
        db, user, key,
        responsible.is_number() ? std::optional(responsible.get<std::int64_t>()) : std::nullopt);
    return head;
}

// Opens no transaction of its own: call it inside the one that makes the change, or the entry
// could remain after the change is rolled back.
void record_history(Connection& db, std::int64_t object_id, const Caller& user,
                    std::string_view type, const std::string& text) {
    db.insert(
        "INSERT INTO object_history (object_id, at, type, text, user_id) VALUES (?, ?, ?, ?, ?)",
        {object_id, iso_utc(now_seconds()), std::string(type), text, user.id});
}

// Asks the same check that refuses requests and turns its refusal into false. Only HttpError is
// caught, so other exceptions still reach the caller.
bool sees_owner_price(Connection& db, const Caller& user, const json& responsible_id) {
    try {
        require_on(db, user, "objects.view_owner_price",
                   responsible_id.is_number() ? std::optional(responsible_id.get<std::int64_t>())
                                              : std::nullopt);
        return true;
    } catch (const HttpError&) {
        return false;
    }
}

// Can be run on each start: a database already prepared skips the rebuild. It needs the SQL
// function fold on the connection, and so does any connection that inserts objects or changes
// their title or address, because the triggers call it.
void prepare_object_search(Connection& db) {
    const bool has_column =
        db.integer("SELECT COUNT(*) FROM pragma_table_info('objects') WHERE name = 'search_text'")
            .value_or(0) > 0;
    // Both triggers must be there; with one missing, some rows could have gone stale, and the
    // whole text is rebuilt.
    const bool has_triggers = db.integer(
                                    "SELECT COUNT(*) FROM sqlite_master WHERE type = "
                                    "'trigger' AND name IN ('objects_search_insert', "
                                    "'objects_search_update')")
                                  .value_or(0) == 2;
    if (!has_column || !has_triggers) {
        // A folder just seeded or made before the text was stored, or whose text went stale
        // without the triggers: the column is added, the triggers made, every row folded anew.
        if (!has_column) db.exec_script("ALTER TABLE objects ADD COLUMN search_text TEXT");
        // The update trigger watches title and address alone, while the triggers write
        // search_text, so neither sets the update trigger off again. If kSearchText comes to use
        // another column, that column has to be added to the watched list, or the text will go
        // stale.
        const auto trigger = [](std::string_view name, std::string_view event) {
            return "CREATE TRIGGER IF NOT EXISTS " + std::string(name) + " AFTER " +
                   std::string(event) +
                   " ON objects BEGIN UPDATE objects SET search_text = " + kSearchText +
                   " WHERE id = NEW.id; END;";
        };
        db.exec_script((trigger("objects_search_insert", "INSERT") +
                        trigger("objects_search_update", "UPDATE OF title, address"))
                           .c_str());
        db.run(std::string("UPDATE objects SET search_text = ") + kSearchText);
    }
    // The list's order, with the text and the scope's columns: the wide rows do not stay in
    // SQLite's cache and reading them all took most of a search, so a search's count and page
    // read this index and reach a row only for the matches they show. It replaces the index of
    // the order alone, with which the planner tied and then read every row of a rare search.
    db.exec_script(
        "DROP INDEX IF EXISTS objects_created;"
        "CREATE INDEX IF NOT EXISTS objects_search ON objects(created_at DESC, id DESC, "
        "search_text, assigned_manager_id, created_by_id)");
}

// The named paths last-location and pdf-contact cannot be taken for an id, since (\d+) matches
// digits only.
void register_objects(Router& router) {
    router.get("/api/v1/objects", list);
    router.post("/api/v1/objects", create);
    router.get("/api/v1/objects/last-location", last_location);
    router.get("/api/v1/objects/pdf-contact", pdf_contact);
    router.get(R"(/api/v1/objects/(\d+))", one);
    router.put(R"(/api/v1/objects/(\d+))", update);
    router.del(R"(/api/v1/objects/(\d+))", remove);
    router.get(R"(/api/v1/objects/(\d+)/attributes)", attributes);
    router.get(R"(/api/v1/objects/(\d+)/history)", history);
    router.patch(R"(/api/v1/objects/(\d+)/status)", change_status);
    router.patch(R"(/api/v1/objects/(\d+)/assign)", assign);
    router.get(R"(/api/v1/objects/(\d+)/publication)", publication);
    router.post(R"(/api/v1/objects/(\d+)/publication)", publish);
}

}  // namespace tvrl::demo
