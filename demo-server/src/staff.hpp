#pragma once

#include <cstdint>
#include <optional>

#include "db.hpp"

namespace tvrl::demo {

// Who heads an office is kept twice: in the office (`head_user_id`) and in the member
// (`is_office_head`, relative to the member's own office). These keep the two in step.

// Makes the member the head of the office, moving them into it; the office's former head and
// any office the member headed before lose their head. With no member, the office has no head.
void set_office_head(Connection& db, std::int64_t office_id, std::optional<std::int64_t> member_id);

// The member heads no office any more.
void drop_office_head(Connection& db, std::int64_t member_id);

}  // namespace tvrl::demo
