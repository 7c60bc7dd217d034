/*
 * Inserts the price plans and then the agency's single subscription, which names a plan by code
 * and so needs the plans first.
 */
#include "common.hpp"

namespace tvrl::demo::seed {

void seed_plans(SeedContext& ctx) {
    ctx.db.exec_script(R"sql(
INSERT INTO plans (code, name, price_monthly_rub, sort_order) VALUES
  ('start', 'Старт', 1990, 1), ('business', 'Бизнес', 4990, 2), ('pro', 'Профи', 9990, 3);
)sql");
}

void seed_subscription(SeedContext& ctx) {
    // The period always ends 18 days after the seeding time, stored as a date without a time.
    ctx.db.insert(
        "INSERT INTO subscription (id, plan_code, status, current_period_end, trial_ends_at) "
        "VALUES (1, 'business', 'Active', ?, NULL)",
        {day_of(ctx.now + 18 * kDay)});
}

}  // namespace tvrl::demo::seed
