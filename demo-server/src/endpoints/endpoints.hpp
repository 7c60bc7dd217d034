#pragma once

#include "http.hpp"

// One file of endpoints per screen; each registers its routes on the router.
namespace tvrl::demo {

void register_team(Router& router);       // GET /api/v1/team
void register_dashboard(Router& router);  // GET /api/v1/dashboard
void register_leads(Router& router);      // /api/v1/leads

}  // namespace tvrl::demo
