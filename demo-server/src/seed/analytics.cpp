#include "common.hpp"

namespace tvrl::demo::seed {

// Daily views of the listed objects over the last 45 days.
void seed_object_views(SeedContext& ctx, std::int64_t object_id, bool listed) {
    if (!listed) return;
    for (std::int64_t d = 0; d < 45; ++d) {
        const std::int64_t views = ctx.rng.below(9);
        if (views == 0) continue;
        ctx.db.insert("INSERT INTO object_views (object_id, day, views) VALUES (?, ?, ?)",
                      {object_id, day_of(ctx.now - d * kDay), views});
    }
}

}  // namespace tvrl::demo::seed
