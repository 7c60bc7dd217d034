/*
 * Derives deals from seeded listings: sold or rented ones yield completed deals, reserved ones
 * open deals and a few active ones cancelled deals, while the rest are skipped.
 */
#include <cmath>

#include "common.hpp"

namespace tvrl::demo::seed {

void seed_deals(SeedContext& ctx, const std::vector<ObjectInfo>& objects) {
    Connection& db = ctx.db;
    Rng& rng = ctx.rng;
    const std::int64_t now = ctx.now;
    std::int64_t cancelled = 0;
    for (const auto& o : objects) {
        std::string status;
        if (o.status == "Sold" || o.status == "Rented") {
            status = "Completed";
        } else if (o.status == "Reserved") {
            status = "Open";
        } else if (o.status == "Active" && cancelled < 3 * ctx.scale && rng.chance(25)) {
            status = "Cancelled";
            ++cancelled;
        } else {
            continue;
        }
        // Opening at least ten days back and closing at most nine days later keeps closing dates
        // out of the future.
        const std::int64_t opened = now - rng.between(10, 90) * kDay;
        // A completed deal settles 3% under the price, to the nearest thousand: 5,430,000 gives
        // 5,267,100, stored as 5,267,000.
        const double amount =
            status == "Completed" ? std::round(o.price * 0.97 / 1000) * 1000 : o.price;
        db.insert(
            "INSERT INTO deals (object_id, deal_type, amount, manager_id, status, closed_at, "
            "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {o.id, o.deal_type, amount, o.manager, status,
             status == "Open" ? SqlValue(nullptr)
                              : SqlValue(iso_utc(opened + rng.between(3, 9) * kDay).substr(0, 10)),
             iso_utc(opened)});
    }
}

}  // namespace tvrl::demo::seed
