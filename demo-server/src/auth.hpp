#pragma once

#include "http.hpp"

namespace tvrl::demo {

// The signed-in user of an authorised request; refuses with 401 when the bearer token is missing,
// unknown or expired, or its user may no longer use the application.
Caller authenticate(Request& request);

// Whether an Authorization header carries a bearer token that authenticate() would accept.
bool has_session(Database& db, std::string_view authorization);

// Brings the session tables of a data folder up to date; runs at every start.
void prepare_sessions(Connection& db);

// POST /api/v1/auth/login and /api/v1/auth/refresh.
void register_auth(Router& router);

}  // namespace tvrl::demo
