#pragma once

#include "http.hpp"

// One file of endpoints per screen; each registers its routes on the router.
namespace tvrl::demo {

void register_team(Router& router);       // /api/v1/team: directory, members, invitations
void register_offices(Router& router);    // /api/v1/offices
void register_roles(Router& router);      // /api/v1/roles
void register_dashboard(Router& router);  // GET /api/v1/dashboard
void register_leads(Router& router);      // /api/v1/leads
void register_deals(Router& router);      // GET /api/v1/deals
void register_feeds(Router& router);      // /api/v1/feeds
void register_analytics(Router& router);  // GET /api/v1/analytics
void register_clients(Router& router);    // /api/v1/clients
void register_tasks(Router& router);      // /api/v1/tasks
void register_calls(Router& router);      // /api/v1/calls

void register_objects(Router& router);       // /api/v1/objects, status, manager, publication
void register_object_media(Router& router);  // /api/v1/objects/<id>/photos and /comments
void register_object_pdf(Router& router);    // /api/v1/objects/<id>/pdf
void register_geo(Router& router);           // /api/v1/geo/suggest

void register_settings(Router& router);  // /api/v1/settings, /api/v1/external (API keys)
void register_profile(Router& router);   // /api/v1/profile
void register_billing(Router& router);   // /api/v1/billing
// The demo payment page that a checkout's confirmationUrl leads to (HTML, outside /api/v1/).
void register_payment_page(httplib::Server& server, Backend& backend);

// "Просмотры (30 дн.)" of the objects `objects` selects (as `o`): one figure for the dashboard
// and the analytics screen.
std::int64_t views_last_30_days(Connection& db, const Where& objects);
// The platforms' feeds (XML, outside /api/v1/), reached by the agency's feed token alone.
void register_feed_files(httplib::Server& server, Backend& backend);

}  // namespace tvrl::demo
