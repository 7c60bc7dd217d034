/*
 * Holds the agency's settings: its legal details, the keys of the map and DaData services, and the
 * API keys it issues to outside systems. The first two live in one row of the agency table, and a
 * save replaces the fields it covers, so an omitted optional value is cleared. Issued keys have
 * their own table, where only a hash and a short prefix are kept. The listing for outside systems
 * closes the loop: it hashes the key it receives and looks for an active row with that hash.
 */
#include <algorithm>
#include <cctype>
#include <set>

#include "access.hpp"
#include "activity.hpp"
#include "crypto.hpp"
#include "endpoints.hpp"
#include "form.hpp"

namespace tvrl::demo {
namespace {

// The agency is the single row with id 1. It has to exist before these handlers run, because they
// dereference the result without testing it.
constexpr const char* kAgencyColumns =
    "SELECT name, legal_name AS legalName, tax_regime AS taxRegime, inn, ogrn, kpp, "
    "contact_email AS contactEmail, contact_phone AS contactPhone, subdomain, "
    "custom_domain AS customDomain, accent_color_override AS accentColorOverride "
    "FROM agency WHERE id = 1";

// Every issued key starts with this, so a key pasted into the wrong place is recognisable.
constexpr std::string_view kKeyPrefix = "tvrl_";
// Covers the five characters of "tvrl_" and the first seven of the random part, enough to tell
// keys apart in the list and the activity log.
constexpr std::size_t kShownPrefixLength = 12;

// True only for a non-empty string of digits whose length is one of those given. With {10, 12},
// "1234567890" passes, while eleven digits or "12345 7890" do not. Only the form is checked, not
// any control digit.
bool all_digits(const std::string& text, std::initializer_list<std::size_t> lengths) {
    bool digits = !text.empty();
    for (char c : text) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    return digits && std::find(lengths.begin(), lengths.end(), text.size()) != lengths.end();
}

// A digit-string field whose length the tax rules fix.
std::optional<std::string> digits_field(Form& form, std::string_view key, std::string_view label,
                                        std::initializer_list<std::size_t> lengths,
                                        std::string_view rule) {
    auto value = form.text(key, label, 20);
    // An absent value is fine and comes back empty. A malformed one also comes back empty, but
    // with an error recorded, so finish() stops the save before that could clear the column.
    if (value && !all_digits(*value, lengths)) {
        form.error(key, label, std::string(rule));
        return std::nullopt;
    }
    return value;
}

Answer agency(Request& call) {
    require(call.user, "agency_settings.view");
    return call.db().with([](Connection& db) { return *db.row(kAgencyColumns); });
}

Answer save_agency(Request& call) {
    require(call.user, "agency_settings.edit");
    json body = call.body();
    Form form(body);
    const std::string name = form.required_text("name", "Название");
    const auto legal_name = form.text("legalName", "Юр. название", 300);
    std::optional<std::int64_t> tax_regime;
    // A missing or null regime is accepted and clears the stored one; anything else must be one of
    // the listed numbers.
    if (const auto it = body.find("taxRegime"); it != body.end() && !it->is_null()) {
        // The type test comes first, so a string or a fraction is reported as a form error instead
        // of reaching the conversion.
        const bool known = it->is_number_integer() &&
                           std::set<std::int64_t>{1, 2, 3, 5, 6}.contains(it->get<std::int64_t>());
        if (known)
            tax_regime = it->get<std::int64_t>();
        else
            form.error("taxRegime", "Налоговый режим", "неизвестный налоговый режим");
    }
    const auto inn = digits_field(form, "inn", "ИНН", {10, 12}, "10 или 12 цифр");
    const auto ogrn = digits_field(form, "ogrn", "ОГРН", {13, 15}, "13 или 15 цифр");
    const auto kpp = digits_field(form, "kpp", "КПП", {9}, "9 цифр");
    const auto email = form.email("contactEmail", "Контактный email");
    const auto phone = form.phone("contactPhone", "Контактный телефон агентства");
    const auto domain = form.text("customDomain", "Свой домен", 253);
    const auto color = form.text("accentColorOverride", "Цвет акцента", 7);
    // The length is tested first, which makes reading the first character and starting at begin()
    // + 1 valid. "#1a2b3c" passes; "#abc" fails on its length of 4.
    if (color && (color->size() != 7 || (*color)[0] != '#' ||
                  !std::all_of(color->begin() + 1, color->end(), [](char c) {
                      return std::isxdigit(static_cast<unsigned char>(c));
                  }))) {
        form.error("accentColorOverride", "Цвет акцента", "цвет в виде #rrggbb");
    }
    // None of these checks needs the database, so a bad form is refused before a connection is
    // asked for.
    form.finish();
    // The subdomain names the agency's address and is not changed here.
    return call.db().with([&](Connection& db) {
        db.run(
            "UPDATE agency SET name = ?, legal_name = ?, tax_regime = ?, inn = ?, ogrn = ?, "
            "kpp = ?, contact_email = ?, contact_phone = ?, custom_domain = ?, "
            "accent_color_override = ? WHERE id = 1",
            {name, nullable(legal_name), nullable(tax_regime), nullable(inn), nullable(ogrn),
             nullable(kpp), nullable(email), nullable(phone), nullable(domain), nullable(color)});
        record_activity(db, call.user, "update", "settings", "Реквизиты агентства");
        return *db.row(kAgencyColumns);
    });
}

// A third-party key is the agency's account with that service: those who may only look at the
// settings see that a key is set and which one (its last four characters), not the key itself.
json shown_key(const Caller& caller, json row) {
    // A reference into `row`, which is this function's own copy: assigning to it changes the
    // answer, not the stored key.
    json& key = row["key"];
    // Members who may edit get the key in full. A key that is not set stays null for everyone, so
    // the screen can tell "not set" from "hidden".
    if (level(caller, "agency_settings.edit") != Level::None || !key.is_string()) return row;
    const std::string text = key.get<std::string>();
    constexpr std::size_t kShownTail = 4;
    // The tail is shown only for keys longer than 8 characters, so at least five stay hidden.
    // "abcdefghi" ends in "fghi" after the dots, while "abcdefgh" becomes dots alone. The number
    // of dots is fixed and does not reveal the length.
    const std::size_t kept = text.size() > 2 * kShownTail ? kShownTail : 0;
    key = "••••••••" + text.substr(text.size() - kept);
    return row;
}

Answer maps(Request& call) {
    require(call.user, "agency_settings.view");
    return call.db().with([&](Connection& db) {
        // The column must be aliased to `key`, the field shown_key looks for.
        return shown_key(call.user,
                         *db.row("SELECT maps_key AS key, yandex_enabled AS yandexEnabled, "
                                 "open_free_enabled AS openFreeEnabled FROM agency WHERE id = 1"));
    });
}

Answer save_maps(Request& call) {
    // The right needed here is the one that makes shown_key return the full key. A client that
    // sends the loaded form back therefore stores the real key, not the dots.
    require(call.user, "agency_settings.edit");
    json body = call.body();
    Form form(body);
    const auto key = form.text("key", "API-ключ Яндекс.Карт", 200);
    const bool yandex = form.flag("yandexEnabled", "Яндекс.Карты", false);
    const bool open_free = form.flag("openFreeEnabled", "Бесплатные карты", false);
    form.finish();
    return call.db().with([&](Connection& db) {
        // Leaving the key out stores NULL, and a flag left out is saved as off, so the client
        // sends all three values each time.
        db.run(
            "UPDATE agency SET maps_key = ?, yandex_enabled = ?, open_free_enabled = ? "
            "WHERE id = 1",
            {nullable(key), std::int64_t{yandex}, std::int64_t{open_free}});
        record_activity(db, call.user, "update", "settings", "Настройки карт");
        return Answer::no_content();
    });
}

Answer dadata(Request& call) {
    require(call.user, "agency_settings.view");
    return call.db().with([&](Connection& db) {
        // Passes through the same masking as the maps key, so both services follow one rule.
        return shown_key(call.user, *db.row("SELECT dadata_key AS key FROM agency WHERE id = 1"));
    });
}

Answer save_dadata(Request& call) {
    require(call.user, "agency_settings.edit");
    json body = call.body();
    Form form(body);
    const auto key = form.text("key", "API-ключ DaData", 200);
    form.finish();
    return call.db().with([&](Connection& db) {
        db.run("UPDATE agency SET dadata_key = ? WHERE id = 1", {nullable(key)});
        // The entry says that the key was changed but does not include its value.
        record_activity(db, call.user, "update", "settings", "Ключ DaData");
        return Answer::no_content();
    });
}

Answer api_keys(Request& call) {
    require(call.user, "agency_settings.view");
    return call.db().with([](Connection& db) {
        // Revoked keys stay in the list with isActive 0. The id breaks ties between keys created
        // in the same second, which keeps the order stable.
        return db.rows(
            "SELECT id, key_prefix AS keyPrefix, description, is_active AS isActive, "
            "created_at AS createdAt FROM api_keys ORDER BY created_at DESC, id DESC");
    });
}

// The full key leaves the server once, in this answer; only its hash is kept.
Answer issue_key(Request& call) {
    require(call.user, "agency_settings.edit");
    json body = call.body();
    Form form(body);
    const auto description = form.text("description", "Описание", 200);
    form.finish();
    // The prefix is part of the key itself: it is hashed along with the random part, and a client
    // has to send it too.
    const std::string key = std::string(kKeyPrefix) + random_token();
    return call.db().with([&](Connection& db) {
        const std::int64_t id = db.insert(
            "INSERT INTO api_keys (key_hash, key_prefix, description, is_active, created_at) "
            "VALUES (?, ?, ?, 1, ?)",
            {sha256_hex(key), key.substr(0, kShownPrefixLength), nullable(description),
             iso_utc(now_seconds())});
        record_activity(db, call.user, "create", "api_key", key.substr(0, kShownPrefixLength));
        return Answer(201, {{"id", id}, {"key", key}});
    });
}

Answer revoke_key(Request& call) {
    require(call.user, "agency_settings.edit");
    const std::int64_t id = call.path_id();
    return call.db().with([&](Connection& db) {
        // Fetched for the activity entry, and its absence gives the 404.
        auto prefix = db.row("SELECT key_prefix FROM api_keys WHERE id = ?", {id});
        if (!prefix) not_found("Ключ не найден.");
        // The row is kept and only switched off: external_objects no longer accepts the key, while
        // the list still shows that it existed. Revoking it again succeeds in the same way.
        db.run("UPDATE api_keys SET is_active = 0 WHERE id = ?", {id});
        record_activity(db, call.user, "delete", "api_key",
                        (*prefix)["key_prefix"].get<std::string>());
        return Answer::no_content();
    });
}

// What an outside system reads with an agency API key: the active listings, read-only.
Answer external_objects(Request& call) {
    const std::string key = call.http.get_header_value("X-Api-Key");
    return call.db().with([&](Connection& db) -> Answer {
        // A request without the header yields an empty string and is refused before any query.
        // Unknown and revoked keys get the same answer, so the caller cannot tell which it was.
        if (key.empty() ||
            !db.integer("SELECT 1 FROM api_keys WHERE key_hash = ? AND is_active = 1",
                        {sha256_hex(key)})) {
            refuse(401, "Неверный или отозванный API-ключ.");
        }
        const Paging paging = call.paging();
        // Uses the same condition as the page query below, so the total matches what a client
        // collects by reading all pages. Change both together.
        auto total = db.integer("SELECT COUNT(*) FROM objects WHERE status = 'Active'");
        // Ordering by id gives pages a fixed sequence; without it LIMIT and OFFSET could repeat or
        // skip rows. The columns are listed by name, so a new column in `objects` is not published
        // by itself.
        auto items = db.rows(
            "SELECT id, title, property_type AS propertyType, deal_type AS dealType, price, "
            "total_area AS totalArea, rooms, address FROM objects WHERE status = 'Active' "
            "ORDER BY id LIMIT ? OFFSET ?",
            {paging.size, paging.offset()});
        return paged(std::move(items), total.value_or(0));
    });
}

}  // namespace

void register_settings(Router& router) {
    router.get("/api/v1/settings/agency", agency);
    router.put("/api/v1/settings/agency", save_agency);
    router.get("/api/v1/settings/maps", maps);
    router.put("/api/v1/settings/maps", save_maps);
    router.get("/api/v1/settings/dadata", dadata);
    router.put("/api/v1/settings/dadata", save_dadata);
    router.get("/api/v1/settings/api-keys", api_keys);
    router.post("/api/v1/settings/api-keys", issue_key);
    router.del(R"(/api/v1/settings/api-keys/(\d+))", revoke_key);
    // Registered as public because outside systems have no member session: the handler does its
    // own check of the X-Api-Key header and does not use call.user.
    router.public_get("/api/v1/external/objects", external_objects);
}

}  // namespace tvrl::demo
