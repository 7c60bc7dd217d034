#include "common.hpp"
#include "crypto.hpp"

namespace tvrl::demo::seed {

void seed_agency_settings(SeedContext& ctx) {
    // The feed token is a credential of the feed URLs: random, never derived from the seed.
    const std::string token = random_token();
    ctx.db.insert(
        "INSERT INTO agency (id, name, legal_name, tax_regime, inn, ogrn, kpp, contact_email, "
        "contact_phone, subdomain, custom_domain, accent_color_override, maps_key, "
        "yandex_enabled, open_free_enabled, dadata_key, feed_token) VALUES (1, 'АН «Южный "
        "квартал»', 'ООО «Южный квартал»', 2, '2310123456', '1152310001234', '231001001', "
        "'info@yuzhny-kvartal.ru', '+7 (861) 200-10-10', 'yuzhny-kvartal', NULL, '#2f6fdb', "
        "NULL, 0, 1, NULL, ?)",
        {token});
}

}  // namespace tvrl::demo::seed
