/*
 * Creates one client with a random name and phone, sometimes an email and a note, and returns the
 * stored details with the new id, so that the caller can reuse them without a query.
 */
#include "common.hpp"

namespace tvrl::demo::seed {

ClientRef seed_client(SeedContext& ctx, std::int64_t created) {
    Rng& rng = ctx.rng;
    Person person = random_person(rng);
    std::optional<std::string> email;
    if (rng.chance(60)) {
        static constexpr std::string_view domains[] = {"mail.ru", "yandex.ru", "gmail.com",
                                                       "bk.ru"};
        email = translit(person.first).substr(0, 1) + "." + translit(person.last) +
                std::to_string(rng.between(1, 99)) + "@" + std::string(rng.pick(domains));
    }
    std::string phone = mobile_phone(rng);
    std::int64_t id = ctx.db.insert(
        "INSERT INTO clients (name, phone, email, notes, created_at) VALUES (?, ?, ?, ?, ?)",
        {person.full(), phone, nullable(email),
         rng.chance(30) ? SqlValue(std::string(rng.pick(kLeadComments))) : SqlValue(nullptr),
         iso_utc(created)});
    // Email stays unset for about 40 percent of clients and is stored as NULL.
    return {id, person, phone, email};
}

}  // namespace tvrl::demo::seed
