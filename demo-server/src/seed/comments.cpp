/*
 * Gives an object up to two comments by random team members, drawn from a short list of texts and
 * dated after the object's creation.
 */
#include "common.hpp"

namespace tvrl::demo::seed {

void seed_object_comments(SeedContext& ctx, std::int64_t object_id, std::int64_t created,
                          const std::vector<Staff>& team) {
    static constexpr std::string_view comments[] = {
        "Собственник на связи после 18:00, ключи у консьержа.",
        "Провели показ, клиенту понравилась планировка, думает до выходных.",
        "Нужно обновить фото после ремонта в ванной.",
        "Собственник готов снизить цену на 3% при быстрой сделке.",
        "Документы проверены юристом, обременений нет.",
        "Соседи сверху шумные — предупреждать покупателей честно."};
    Rng& rng = ctx.rng;
    // Gives 0, 1 or 2. Only when it is above 0 is an author picked, and then the team must not be
    // empty.
    const std::int64_t comment_count = rng.below(3);
    for (std::int64_t c = 0; c < comment_count; ++c) {
        const auto& author = rng.pick(team);
        // The first comment falls 2 to 3 days after creation and the second 4 to 5, so the random
        // part of less than a day cannot swap them. Both may carry the same text, as the picks are
        // independent.
        ctx.db.insert(
            "INSERT INTO object_comments (object_id, user_id, text, created_at) VALUES (?, ?, ?, "
            "?)",
            {object_id, author.id, std::string(rng.pick(comments)),
             iso_utc(created + (c + 1) * 2 * kDay + rng.below(kDay))});
    }
}

}  // namespace tvrl::demo::seed
