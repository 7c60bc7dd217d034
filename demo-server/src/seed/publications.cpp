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

}  // namespace tvrl::demo::seed
