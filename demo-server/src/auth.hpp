#pragma once

#include "http.hpp"

namespace tvrl::demo {

// The signed-in user of an authorised request; refuses with 401 when the bearer token is missing,
// unknown or expired, or its user may no longer use the application.
Caller authenticate(Request& request);

// POST /api/v1/auth/login and /api/v1/auth/refresh.
void register_auth(Router& router);

}  // namespace tvrl::demo
