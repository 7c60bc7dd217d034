/*
 * Inserts three fixed offices, one of them the head office, with ids written out so that they do
 * not depend on the database's numbering.
 */
#include "common.hpp"

namespace tvrl::demo::seed {

void seed_offices(SeedContext& ctx) {
    ctx.db.exec_script(R"sql(
INSERT INTO offices (id, name, phone, address, is_head_office) VALUES
  (1, 'Центральный офис', '+7 (861) 200-10-10', 'г. Краснодар, ул. Красная, д. 122', 1),
  (2, 'Офис «Фестивальный»', '+7 (861) 200-20-20', 'г. Краснодар, ул. Тургенева, д. 135', 0),
  (3, 'Офис в Новороссийске', '+7 (8617) 30-40-50', 'г. Новороссийск, ул. Советов, д. 42', 0);
)sql");
}

}  // namespace tvrl::demo::seed
