#pragma once

#include <string>
#include <string_view>

#include "http.hpp"

namespace tvrl::demo {

// Permission levels: what a role grants for one permission key.
enum Level : int { None = 0, Own = 1, Office = 2, All = 3 };

int level(const Caller& user, std::string_view key);

// Refuses with 403 and a Russian detail naming the missing right.
[[noreturn]] void refuse_permission(std::string_view key);

// Refuses with 403 and a Russian detail naming the missing right when the level is None.
void require(const Caller& user, std::string_view key);

// A condition restricting rows to those the user may reach with this permission, given the SQL
// column that holds the responsible member's id: everything, the office's members and the
// records nobody answers for, or only the user. Refuses with 403 when the user holds no level
// of it.
void restrict_to_scope(Where& where, const Caller& user, std::string_view key,
                       std::string_view member_column);

// Refuses with 403 unless the record whose responsible member is `member_id` lies within the
// user's scope of the permission (a record without one lies within the office level). Where
// `member_id` is the member who receives a record, handing it to nobody is not checked here.
void require_on(Connection& db, const Caller& user, std::string_view key,
                std::optional<std::int64_t> member_id);

// Refuses with 403 unless `member_id`, who is to receive a record, lies within the user's scope
// of the permission. A user who holds the permission is told why this member is out of reach
// (another office, or anyone but themselves), not that the permission is missing.
void require_receiver(Connection& db, const Caller& user, std::string_view key,
                      std::int64_t member_id);

// Who answers for a new record whose creator named nobody: nobody while the creator can still
// change a record nobody answers for with `edit_key` (office level or wider); else the creator,
// whose record would otherwise be out of their reach the moment it is made.
std::optional<std::int64_t> responsible_or_creator(const Caller& user, std::string_view edit_key,
                                                   std::optional<std::int64_t> chosen);

// Refuses with 403 when the role grants any permission at a higher level than the user holds it:
// nobody hands out, through an invitation, a role change, a role's matrix or by taking over an
// account, more than they have themselves.
void require_role_within(Connection& db, const Caller& user, std::int64_t role_id);
// The same for one permission at one level.
void require_level_within(const Caller& user, std::string_view key, int wanted);

}  // namespace tvrl::demo
