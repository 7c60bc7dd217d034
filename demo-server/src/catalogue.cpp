/*
 * Maps the server's fixed codes to Russian labels and gives the level each built-in role has for a
 * permission. Lookups scan constant tables, so there is no mutable state to lock and no order of
 * calls to keep. Callers walk the permission table or fetch one entry by key, then pass that entry
 * with a role code to the level function, which decides by key prefix and the scopable flag.
 * Unknown codes come back unchanged; unknown roles get level 0.
 */
#include "catalogue.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace tvrl::demo {

// The result is a view: a match points into the table, but an unmatched code points at the
// caller's own characters, which must then outlive the result.
std::string_view codes::label_of(std::span<const Labelled> table, std::string_view code) {
    for (const auto& entry : table)
        if (entry.code == code) return entry.label;
    return code;
}

bool codes::contains(std::span<const std::string_view> set, std::string_view code) {
    return std::find(set.begin(), set.end(), code) != set.end();
}

// These labels stand apart from the lead_statuses list in the header, so a new status has to be
// added in both places; without a label here its English code is returned.
std::string_view codes::lead_status_label(std::string_view code) {
    static constexpr std::pair<std::string_view, std::string_view> labels[] = {
        {"New", "Новая"}, {"InProgress", "В работе"}, {"Scheduled", "Показ назначен"},
        {"Won", "Успех"}, {"Lost", "Отказ"},          {"Spam", "Спам"}};
    for (auto [c, label] : labels)
        if (c == code) return label;
    return code;
}

namespace {

// The size is fixed by hand: an extra entry fails to compile, while removing one without lowering
// 64 leaves a blank entry at the end. system_role_level reads both the key and the scopable flag,
// so changing either can change what roles may do.
constexpr std::array<Permission, 64> kCatalogue{{
    {"objects.view", "Объекты", "Просмотр", true},
    {"objects.create", "Объекты", "Создание", true},
    {"objects.edit", "Объекты", "Редактирование", true},
    {"objects.delete", "Объекты", "Удаление", true},
    {"objects.change_status", "Объекты", "Смена статуса", true},
    {"objects.assign", "Объекты", "Назначение", true},
    {"objects.publish", "Объекты", "Публикация", true},
    {"objects.manage_photos", "Объекты", "Фото", true},
    {"objects.export", "Объекты", "Экспорт Excel", false},
    {"objects.import", "Объекты", "Импорт Excel", false},
    {"objects.view_owner_price", "Объекты", "Цена собственника", true},
    {"leads.view", "Заявки", "Просмотр", true},
    {"leads.create", "Заявки", "Создание", true},
    {"leads.edit", "Заявки", "Редактирование", true},
    {"leads.assign", "Заявки", "Назначение", true},
    {"leads.change_status", "Заявки", "Смена статуса", true},
    {"leads.delete", "Заявки", "Удаление", true},
    {"tasks.view", "Задачи", "Просмотр", true},
    {"tasks.create", "Задачи", "Создание", true},
    {"tasks.edit", "Задачи", "Редактирование", true},
    {"tasks.assign", "Задачи", "Назначение", true},
    {"tasks.change_status", "Задачи", "Смена статуса", true},
    {"tasks.delete", "Задачи", "Удаление", true},
    {"analytics.view_basic", "Аналитика", "Базовая", true},
    {"analytics.view_advanced", "Аналитика", "Расширенная", true},
    {"analytics.view_per_manager", "Аналитика", "По менеджерам", true},
    {"analytics.export", "Аналитика", "Экспорт", true},
    {"users.view", "Сотрудники", "Просмотр", false},
    {"users.invite", "Сотрудники", "Приглашение", false},
    {"users.edit", "Сотрудники", "Редактирование", false},
    {"users.deactivate", "Сотрудники", "Деактивация", false},
    {"users.assign_roles", "Сотрудники", "Назначение ролей", false},
    {"roles.view", "Роли", "Просмотр", false},
    {"roles.create", "Роли", "Создание", false},
    {"roles.edit", "Роли", "Редактирование", false},
    {"roles.delete", "Роли", "Удаление", false},
    {"roles.assign_permissions", "Роли", "Настройка прав", false},
    {"offices.view", "Офисы", "Просмотр", false},
    {"offices.create", "Офисы", "Создание", false},
    {"offices.edit", "Офисы", "Редактирование", false},
    {"offices.delete", "Офисы", "Удаление", false},
    {"feeds.view", "Выгрузка", "Просмотр", false},
    {"feeds.configure_platform", "Выгрузка", "Настройка площадки", false},
    {"feeds.manage_mapping", "Выгрузка", "Маппинг", false},
    {"feeds.toggle_auto_publish", "Выгрузка", "Авто-выгрузка", false},
    {"feeds.regenerate_feed", "Выгрузка", "Пересборка", false},
    {"billing.view", "Биллинг", "Просмотр", false},
    {"billing.change_plan", "Биллинг", "Смена тарифа", false},
    {"billing.manage_payment_method", "Биллинг", "Способ оплаты", false},
    {"billing.view_invoices", "Биллинг", "Счета", false},
    {"billing.download_receipts", "Биллинг", "Чеки", false},
    {"site.view", "Сайт", "Просмотр", false},
    {"site.edit_content", "Сайт", "Контент", false},
    {"site.manage_domain", "Сайт", "Домен", false},
    {"site.manage_manager_pages", "Сайт", "Страницы менеджеров", false},
    {"agency_settings.view", "Настройки", "Просмотр", false},
    {"agency_settings.edit", "Настройки", "Изменение", false},
    {"blog.view", "Блог", "Просмотр", false},
    {"blog.create", "Блог", "Создание", false},
    {"blog.edit", "Блог", "Редактирование", false},
    {"blog.delete", "Блог", "Удаление", false},
    {"blog.publish", "Блог", "Публикация", false},
    {"audit_log.view", "Аудит", "Просмотр", false},
    {"mobile.login", "Мобильное", "Вход", false},
}};

// A prefix can be a group such as "feeds." or a whole key, which then also matches longer keys.
// substr stops at the end of the key, so a key shorter than the prefix does not match.
bool starts_with_any(std::string_view key, std::initializer_list<std::string_view> prefixes) {
    for (auto p : prefixes)
        if (key.substr(0, p.size()) == p) return true;
    return false;
}

// Tests only the first four letters after the dot, so "billing.view_invoices" counts too. Without
// a dot, npos + 1 wraps to 0 and the key is tested from its start.
bool is_view(std::string_view key) {
    auto dot = key.find('.');
    return key.substr(dot + 1).substr(0, 4) == "view";
}

}  // namespace

std::span<const Permission> permission_catalogue() {
    return kCatalogue;
}

// The pointer refers to the constant table, so it stays valid while the program runs and is not
// the caller's to free; null means an unknown key.
const Permission* find_permission(std::string_view key) {
    for (const auto& p : kCatalogue)
        if (p.key == key) return &p;
    return nullptr;
}

// Within a role the first matching rule wins, so exceptions stand before general rules. Each
// branch gives non-scopable permissions 0 or 3; a new rule returning 1 or 2 must keep to scopable
// keys.
int system_role_level(std::string_view role, const Permission& p) {
    const std::string_view key = p.key;
    const bool records = starts_with_any(key, {"objects.", "leads.", "tasks."});
    if (role == "owner") return 3;
    if (role == "admin") return starts_with_any(key, {"billing.change_plan"}) ? 0 : 3;
    if (role == "office_head") {
        if (records || starts_with_any(key, {"analytics."})) return p.scopable ? 2 : 3;
        if (is_view(key)) return 3;
        return starts_with_any(key, {"users.invite", "users.edit", "feeds.", "mobile."}) ? 3 : 0;
    }
    if (role == "manager") {
        // Compared whole, not by prefix: "objects.view_owner_price" has to fall through to the
        // next rule, which gives it 1 instead of 3.
        if (key == "objects.view" || key == "leads.view" || key == "tasks.view") return 3;
        // Groups as (delete or not scopable) ? 0 : 1, so "tasks.edit" gives 1, while
        // "tasks.delete" and "objects.import" give 0.
        if (records) return key.ends_with(".delete") || !p.scopable ? 0 : 1;
        if (key == "analytics.view_basic") return 1;
        return starts_with_any(key, {"users.view", "offices.view", "feeds.view", "mobile."}) ? 3
                                                                                             : 0;
    }
    if (role == "assistant") {
        if (key == "objects.view" || key == "leads.view" || key == "tasks.view") return 2;
        if (starts_with_any(key, {"leads.create", "tasks.create", "tasks.change_status",
                                  "objects.manage_photos"}))
            return 2;
        return starts_with_any(key, {"users.view", "offices.view"}) ? 3 : 0;
    }
    if (role == "viewer") {
        // Must precede the view rule, which would give this key 3 because its action begins with
        // "view".
        if (starts_with_any(key, {"objects.view_owner_price"})) return 0;
        return is_view(key) && !starts_with_any(key, {"billing.", "audit_log."}) ? 3 : 0;
    }
    return 0;
}

}  // namespace tvrl::demo
