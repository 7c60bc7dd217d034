#include <array>
#include <string>
#include <string_view>

#include "common.hpp"

namespace tvrl::demo::seed {
namespace {

enum class Probe {
    Text,  // any text: markup, script, URLs as text, bidi overrides, invisible and long words
    Url,   // a text the client may turn into a link or an image source
};

struct HostileField {
    std::string_view table;
    std::string_view column;
    Probe kind;
};

// Every text the server returns, by column. A domain that adds a text column adds its line here.
// Logins, e-mails, codes, statuses, dates and ids stay as seeded, so that every account still
// signs in and every screen opens.
constexpr HostileField kHostileFields[] = {
    {"agency", "name", Probe::Text},
    {"agency", "legal_name", Probe::Text},
    {"agency", "contact_phone", Probe::Text},
    {"agency", "subdomain", Probe::Text},
    {"offices", "name", Probe::Text},
    {"offices", "phone", Probe::Text},
    {"offices", "address", Probe::Text},
    {"roles", "name", Probe::Text},
    {"users", "first_name", Probe::Text},
    {"users", "last_name", Probe::Text},
    {"users", "middle_name", Probe::Text},
    {"users", "display_name", Probe::Text},
    {"users", "phone", Probe::Text},
    {"users", "telegram", Probe::Url},
    {"users", "whatsapp", Probe::Text},
    {"users", "instagram", Probe::Text},
    {"users", "admin_comment", Probe::Text},
    {"users", "job_title", Probe::Text},
    {"users", "about", Probe::Text},
    {"member_activity", "title", Probe::Text},
    {"member_activity", "details", Probe::Text},
    {"objects", "title", Probe::Text},
    {"objects", "description", Probe::Text},
    {"objects", "address", Probe::Text},
    {"object_photos", "file_name", Probe::Text},
    {"object_comments", "text", Probe::Text},
    {"object_comments", "attachment_file_name", Probe::Text},
    {"object_history", "text", Probe::Text},
    {"platforms", "label", Probe::Text},
    {"clients", "name", Probe::Text},
    {"clients", "phone", Probe::Text},
    {"clients", "notes", Probe::Text},
    {"leads", "contact_name", Probe::Text},
    {"leads", "phone", Probe::Text},
    {"leads", "message", Probe::Text},
    {"lead_activities", "type", Probe::Text},
    {"lead_activities", "text", Probe::Text},
    {"tasks", "title", Probe::Text},
    {"tasks", "description", Probe::Text},
    {"calls", "caller_number", Probe::Text},
    {"calls", "status", Probe::Text},
    {"plans", "name", Probe::Text},
    {"api_keys", "description", Probe::Text},
};

// Each probe that could run sets top.__probeRan, which the e2e walk reads: markup that the
// interface rendered as HTML, or a URL it followed, would set it.
const std::string kLongWord(5000, 'W');

const std::array<std::string, 8> kTextProbes = {
    R"(<img src=x onerror="top.__probeRan=1">Проба)",
    R"("><svg onload="top.__probeRan=1">)",
    R"(<script>top.__probeRan=1</script>)",
    "javascript:top.__probeRan=1",
    "data:text/html,<script>top.__probeRan=1</script>",
    // U+202E RIGHT-TO-LEFT OVERRIDE, never closed: "Договор" then "fdp.exe" drawn as "exe.pdf"
    "Договор\xE2\x80\xAE"
    "fdp.exe",
    // zero-width space, non-joiner and joiner inside a word; emoji with joiners and a flag
    "Не\xE2\x80\x8Bви\xE2\x80\x8Cди\xE2\x80\x8Dмый \xF0\x9F\x8F\xA0\xF0\x9F\x91\xA9\xE2\x80\x8D"
    "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 \xF0\x9F\x87\xB7\xF0\x9F\x87\xBA",
    kLongWord,
};

const std::array<std::string, 5> kUrlProbes = {
    "javascript:top.__probeRan=1",
    " JaVaScRiPt:top.__probeRan=1",
    "data:text/html,<script>top.__probeRan=1</script>",
    R"(https://example.invalid/"><img src=x onerror="top.__probeRan=1">)",
    "https://example.invalid/" + kLongWord,
};

template <std::size_t N>
void fill(Connection& db, const HostileField& field, std::size_t shift,
          const std::array<std::string, N>& probes) {
    // Table and column come from the list above, never from outside; the probes are bound.
    // Row k gets probe (rowid + shift) % N, so neighbouring rows and columns differ.
    std::string sql = "UPDATE " + std::string(field.table) + " SET " + std::string(field.column) +
                      " = CASE (rowid + ?) % " + std::to_string(N);
    SqlParams params{static_cast<std::int64_t>(shift)};
    for (std::size_t i = 0; i < N; ++i) {
        sql += " WHEN " + std::to_string(i) + " THEN ?";
        params.emplace_back(probes[i]);
    }
    sql += " END WHERE " + std::string(field.column) + " IS NOT NULL";
    db.run(sql, params);
}

}  // namespace

void seed_hostile_texts(SeedContext& ctx) {
    std::size_t shift = 0;
    for (const auto& field : kHostileFields) {
        if (field.kind == Probe::Url) {
            fill(ctx.db, field, shift++, kUrlProbes);
        } else {
            fill(ctx.db, field, shift++, kTextProbes);
        }
    }
}

}  // namespace tvrl::demo::seed
