#pragma once

#include <span>
#include <string_view>

namespace tvrl::demo {

// The server's fixed vocabularies: the English codes that travel on the wire.
namespace codes {
inline constexpr std::string_view property_types[] = {
    "Apartment", "House", "Room", "Commercial", "Land", "HousePartial", "Townhouse", "Cottage"};
inline constexpr std::string_view deal_types[] = {"Sale", "Rent"};
inline constexpr std::string_view object_statuses[] = {
    "Draft", "OnModeration", "Active", "Reserved", "Sold", "Rented", "Archived"};
inline constexpr std::string_view lead_statuses[] = {"New", "InProgress", "Scheduled",
                                                     "Won", "Lost",       "Spam"};
inline constexpr std::string_view lead_sources[] = {
    "Visitka", "ObjectPage", "Phone",    "Avito",  "CIAN", "YandexRealty", "DomClick",
    "Mobile",  "Import",     "Telegram", "Manual", "Api",  "Other"};
inline constexpr std::string_view task_statuses[] = {"New", "InProgress", "Done", "Canceled",
                                                     "Postponed"};
inline constexpr std::string_view task_priorities[] = {"Low", "Normal", "High", "Urgent"};
inline constexpr std::string_view deal_statuses[] = {"Open", "Completed", "Cancelled"};
inline constexpr std::string_view member_statuses[] = {"Active", "Invited", "Suspended"};

bool contains(std::span<const std::string_view> set, std::string_view code);

// The Russian name of a lead status for the lead's history; an unknown code as it is.
std::string_view lead_status_label(std::string_view code);
}  // namespace codes

// One permission a role can hold. Scopable ones take levels 0–3 (none, own, office, all);
// the others are 0 or 3.
struct Permission {
    std::string_view key;
    std::string_view group;
    std::string_view label;
    bool scopable;
};

std::span<const Permission> permission_catalogue();
const Permission* find_permission(std::string_view key);

// Permission levels of the six system roles, by role code.
int system_role_level(std::string_view role_code, const Permission& permission);

}  // namespace tvrl::demo
