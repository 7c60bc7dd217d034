#pragma once

#include <cstdint>

#include "db.hpp"
#include "files.hpp"

namespace tvrl::demo {

struct SampleOptions {
    std::uint64_t seed = 1;
    // An agency this many times the sample's size (records, not staff), for benchmarks.
    std::int64_t scale = 1;
    // Every text the server returns replaced by probes (markup, script URLs, bidi overrides,
    // invisible characters, 5,000-character words) for the interface's hostile-data walk.
    bool hostile = false;
};

// Fills an empty database with the sample agency (the caller holds the transaction). The same seed
// gives the same records (names, ids, statuses, links); dates are placed relative to `now` so that
// the sample always looks current.
void seed_agency(Connection& db, const FileStore& files, const SampleOptions& sample,
                 std::int64_t now);

// The password of every sample account, documented in docs/demo.md.
inline constexpr const char* kDemoPassword = "demo12345";

}  // namespace tvrl::demo
