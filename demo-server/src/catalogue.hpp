#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace tvrl::demo {

// The server's fixed vocabularies: the English codes that travel on the wire. Where the server
// also writes a code out for people (the PDF presentation), the code and its Russian label stand
// in one table, and the list of codes is taken from it.
namespace codes {

struct Labelled {
    std::string_view code, label;
};
template <std::size_t N>
constexpr std::array<std::string_view, N> codes_of(const Labelled (&table)[N]) {
    std::array<std::string_view, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = table[i].code;
    return out;
}
// The label of a code; an unknown code as it is.
std::string_view label_of(std::span<const Labelled> table, std::string_view code);

inline constexpr Labelled property_type_labels[] = {
    {"Apartment", "Квартира"},   {"House", "Дом"},      {"Room", "Комната"},
    {"Commercial", "Коммерция"}, {"Land", "Участок"},   {"HousePartial", "Часть дома"},
    {"Townhouse", "Таунхаус"},   {"Cottage", "Коттедж"}};
inline constexpr auto property_types = codes_of(property_type_labels);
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

// An object's characteristics (its `attributes`).
inline constexpr Labelled renovation_labels[] = {{"None", "Без ремонта"},
                                                 {"Cosmetic", "Косметический"},
                                                 {"Euro", "Евроремонт"},
                                                 {"Designer", "Дизайнерский"}};
inline constexpr Labelled building_labels[] = {{"Brick", "Кирпич"},     {"Panel", "Панель"},
                                               {"Monolith", "Монолит"}, {"Block", "Блочный"},
                                               {"Wood", "Дерево"},      {"Other", "Другое"}};
inline constexpr Labelled balcony_labels[] = {{"None", "Нет"},
                                              {"Balcony", "Балкон"},
                                              {"Loggia", "Лоджия"},
                                              {"BalconyAndLoggia", "Балкон и лоджия"}};
inline constexpr Labelled bathroom_labels[] = {
    {"Combined", "Совмещённый"}, {"Separate", "Раздельный"}, {"Several", "Несколько"}};
inline constexpr Labelled parking_labels[] = {{"None", "Нет"},
                                              {"Yard", "Во дворе"},
                                              {"Underground", "Подземная"},
                                              {"MultiLevel", "Многоуровневая"},
                                              {"Guarded", "Охраняемая"}};
inline constexpr Labelled lot_labels[] = {{"IZHS", "ИЖС"},
                                          {"SNT", "СНТ"},
                                          {"DNP", "ДНП"},
                                          {"Commercial", "Коммерческая"},
                                          {"Farm", "Фермерская"}};
inline constexpr Labelled commercial_labels[] = {{"AutoRepair", "Автосервис"},
                                                 {"Business", "Готовый бизнес"},
                                                 {"FreePurpose", "Помещение свободного назначения"},
                                                 {"Hotel", "Гостиница"},
                                                 {"Land", "Земли коммерческого назначения"},
                                                 {"Manufacturing", "Производственное помещение"},
                                                 {"Office", "Офисное помещение"},
                                                 {"PublicCatering", "Общепит"},
                                                 {"Retail", "Торговое помещение"},
                                                 {"Warehouse", "Склад"}};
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
