#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db.hpp"

namespace tvrl::demo {

// An object as the listing platforms' feeds see it: an active object of the agency whose
// publication on the platform is switched on.
struct Listing {
    std::int64_t id = 0;
    std::string title, property_type, deal_type;
    std::optional<double> price, total_area, living_area, kitchen_area, land_area;
    std::optional<std::int64_t> rooms, floor, floors_total;
    std::string description, address, region, city;
    std::optional<double> lat, lon;
    json attributes;
    std::string created_at, updated_at;
    std::string manager_name, phone;
    std::vector<std::string> photos;  // absolute URLs, the cover first
};

struct Agency {
    std::string name, phone;
};

// What makes an object part of a platform's feed, as SQL over `objects o` joined to
// `object_publications p`: the count on the feeds screen and the feed itself use this one text.
inline constexpr const char* kInFeed =
    " FROM objects o JOIN object_publications p ON p.object_id = o.id AND p.enabled = 1 "
    "WHERE o.status = 'Active'";

// The platform's listings in id order; photo paths become URLs under `files_origin`/files/.
std::vector<Listing> load_listings(Connection& db, std::string_view platform,
                                   std::string_view files_origin);
Agency load_agency(Connection& db);

// The feed document in the platform's own format; empty for a platform without one.
std::string feed_document(std::string_view platform, const std::vector<Listing>& listings,
                          const Agency& agency, std::string_view generated_at);

// What the platform would refuse in one listing: the field, as the screen names it, and the
// problem, both in Russian.
struct FeedProblem {
    std::string field;
    std::string message;
};
std::vector<FeedProblem> check_listing(std::string_view platform, const Listing& listing);

// Descriptions shorter than this are refused by the platforms' moderation as uninformative.
inline constexpr std::size_t kMinDescriptionLength = 50;

}  // namespace tvrl::demo
