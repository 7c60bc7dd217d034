#pragma once

// What the object endpoint files (objects, photos and comments, the PDF) share: finding an object
// and checking a right on it.

#include <cstdint>
#include <string_view>

#include "http.hpp"

namespace tvrl::demo {

// The object's row for access checks: `id`, `title` and `responsibleId` (its manager, or its
// author while it has none). 404 for an unknown id.
json object_head(Connection& db, std::int64_t object_id);

// Refuses with 403 unless the object lies in the user's scope of the right; returns its head.
json require_on_object(Connection& db, const Caller& user, std::string_view key,
                       std::int64_t object_id);

// One line of the object's history.
void record_history(Connection& db, std::int64_t object_id, const Caller& user,
                    std::string_view type, const std::string& text);

// Whether the user may see the owner's price of an object of this responsible member.
bool sees_owner_price(Connection& db, const Caller& user, const json& responsible_id);

// Keeps `objects.search_text` (what the list's `q` searches) with every row: triggers fold the
// title and address whoever writes them from then on. Called in a transaction on every start; a
// folder without the column (just seeded, or made by an earlier version) gets it, filled.
void prepare_object_search(Connection& db);

}  // namespace tvrl::demo
