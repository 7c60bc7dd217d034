/*
 * Fills an empty database by running the seeding steps in a fixed order with one random generator
 * shared through the context. The lists returned for staff, objects and leads carry the ids that
 * later steps store as references, so a step cannot move ahead of those it draws on.
 */
#include "seed.hpp"

#include "seed/common.hpp"

namespace tvrl::demo {

void seed_agency(Connection& db, const FileStore& files, const SampleOptions& sample,
                 std::int64_t now) {
    using namespace seed;
    Rng rng(sample.seed);
    SeedContext ctx{db, files, rng, now, sample.scale};
    // Offices and roles come before staff because users refer to both; plans come before the
    // subscription that names one.
    seed_agency_settings(ctx);
    seed_offices(ctx);
    seed_platforms(ctx);
    seed_plans(ctx);
    seed_roles(ctx);
    const auto staff = seed_staff(ctx);
    const auto objects = seed_objects(ctx, staff);
    const auto leads = seed_leads(ctx, staff, objects);
    seed_tasks(ctx, staff, objects, leads);
    seed_deals(ctx, objects);
    seed_calls(ctx, staff, leads);
    seed_member_activity(ctx, staff, objects, leads);
    seed_subscription(ctx);
    seed_api_keys(ctx);
    seed_feed_gaps(ctx);
    if (sample.hostile) seed_hostile_texts(ctx);
    // The options are kept as text beside the data, with hostile as "1" or "0".
    db.run(
        "INSERT INTO meta (key, value) VALUES ('seed', ?), ('seeded_at', ?), ('hostile', ?), "
        "('scale', ?)",
        {std::to_string(sample.seed), iso_utc(now), sample.hostile ? "1" : "0",
         std::to_string(sample.scale)});
}

}  // namespace tvrl::demo
