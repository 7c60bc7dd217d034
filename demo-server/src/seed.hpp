#pragma once

#include <cstdint>

#include "db.hpp"
#include "files.hpp"

namespace tvrl::demo {

// Fills an empty database with the sample agency (the caller holds the transaction). The same seed
// gives the same records (names, ids, statuses, links); dates are placed relative to `now` so that
// the sample always looks current.
void seed_agency(Connection& db, const FileStore& files, std::uint64_t seed, std::int64_t now);

// The password of every sample account, documented in docs/demo.md.
inline constexpr const char* kDemoPassword = "demo12345";

}  // namespace tvrl::demo
