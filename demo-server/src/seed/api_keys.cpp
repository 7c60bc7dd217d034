#include "common.hpp"
#include "crypto.hpp"

namespace tvrl::demo::seed {

void seed_api_keys(SeedContext& ctx) {
    struct Key {
        const char* description;
        bool active;
        std::int64_t age_days;
    };
    for (const Key& k : {Key{"Интеграция с сайтом агентства", true, 120},
                         Key{"Импорт объектов из 1С", false, 300}}) {
        // The full key is never kept: only its hash and the prefix shown in the list.
        const std::string key = "tvrl_" + random_token();
        ctx.db.insert(
            "INSERT INTO api_keys (key_hash, key_prefix, description, is_active, created_at) "
            "VALUES (?, ?, ?, ?, ?)",
            {sha256_hex(key), key.substr(0, 12), std::string(k.description),
             std::int64_t{k.active ? 1 : 0}, iso_utc(ctx.now - k.age_days * kDay)});
    }
}

}  // namespace tvrl::demo::seed
