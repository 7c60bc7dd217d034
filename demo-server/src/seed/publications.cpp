#include "common.hpp"

namespace tvrl::demo::seed {

void seed_platforms(SeedContext& ctx) {
    ctx.db.exec_script(R"sql(
INSERT INTO platforms (code, label, sort_order) VALUES
  ('avito', 'Авито', 1), ('cian', 'ЦИАН', 2), ('yandex', 'Яндекс Недвижимость', 3),
  ('domclick', 'ДомКлик', 4);
)sql");
}

void seed_object_publications(SeedContext& ctx, std::int64_t object_id, bool listed) {
    for (const char* platform : {"avito", "cian", "yandex", "domclick"}) {
        ctx.db.insert(
            "INSERT INTO object_publications (object_id, platform_code, enabled) VALUES (?, ?, ?)",
            {object_id, std::string(platform), std::int64_t{listed && ctx.rng.chance(65) ? 1 : 0}});
    }
}

// A working agency's feeds are never spotless: three published listings carry gaps the platforms
// refuse (a one-line description, an apartment without its area, photos never uploaded), so the
// feed check has something to find. Chosen by query, without drawing from the generator, so the
// rest of the sample stays as it is.
void seed_feed_gaps(SeedContext& ctx) {
    Connection& db = ctx.db;
    const std::string published =
        "SELECT o.id FROM objects o WHERE o.status = 'Active' AND EXISTS (SELECT 1 FROM "
        "object_publications p WHERE p.object_id = o.id AND p.enabled = 1)";
    const auto terse = db.integer(published + " ORDER BY o.id LIMIT 1");
    const auto flat = db.integer(
        published + " AND o.property_type = 'Apartment' AND o.id <> ? ORDER BY o.id LIMIT 1",
        {terse.value_or(0)});
    const auto bare = db.integer(published + " AND o.id NOT IN (?, ?) ORDER BY o.id DESC LIMIT 1",
                                 {terse.value_or(0), flat.value_or(0)});
    if (terse) db.run("UPDATE objects SET description = 'Срочно! Звоните.' WHERE id = ?", {*terse});
    if (flat) db.run("UPDATE objects SET total_area = NULL WHERE id = ?", {*flat});
    if (bare) {
        for (const auto& photo :
             db.rows("SELECT path, thumb_path FROM object_photos WHERE object_id = ?", {*bare})) {
            for (const char* column : {"path", "thumb_path"}) {
                if (photo[column].is_string()) {
                    std::filesystem::remove(ctx.files.root() / photo[column].get<std::string>());
                }
            }
        }
        db.run("DELETE FROM object_photos WHERE object_id = ?", {*bare});
    }
}

}  // namespace tvrl::demo::seed
