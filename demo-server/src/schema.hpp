#pragma once

#include "db.hpp"

namespace tvrl::demo {

// Creates every table of an empty database.
void create_schema(Connection& db);

}  // namespace tvrl::demo
