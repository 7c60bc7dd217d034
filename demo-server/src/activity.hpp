#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db.hpp"
#include "http.hpp"

namespace tvrl::demo {

// One line of the member's journal (the team screen's activity tab): what the member did, to
// which kind of record, and the record's title; for a status change, the new status. Empty
// texts are stored as missing.
void record_activity(Connection& db, std::int64_t member_id, std::string_view action,
                     std::string_view entity_type = {}, std::string_view title = {},
                     std::string_view details = {});
void record_activity(Connection& db, const Caller& member, std::string_view action,
                     std::string_view entity_type = {}, std::string_view title = {},
                     std::string_view details = {});

}  // namespace tvrl::demo
