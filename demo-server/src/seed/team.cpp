/*
 * Creates the agency's members and a log of what they did. seed_staff inserts the fixed rows as
 * users and returns their ids, names, role codes, offices and an active flag; seed_member_activity
 * takes such a list and writes entries for the members whose flag is set. Roles have to be stored
 * before the staff, and offices too if their head is to be recorded. Differences between members
 * come from their position in the table, while the activity is drawn from ctx.rng.
 */
#include "common.hpp"
#include "crypto.hpp"
#include "media.hpp"
#include "seed.hpp"

namespace tvrl::demo::seed {
namespace {

// Spreads consecutive numbers over the digit groups: n = 5 gives 35, 15 and 55. As 7 shares no
// factor with 100, the first group differs for every n from 1 to 100.
std::string staff_phone(std::int64_t n) {
    return "+7 (918) 4" + two(n * 7 % 100) + "-" + two(n * 3 % 100) + "-" + two(n * 11 % 100);
}

}  // namespace

// Inserts one user per row and returns the members in table order. The result carries the new
// database ids, which later steps need to refer to these people.
std::vector<Staff> seed_staff(SeedContext& ctx) {
    Connection& db = ctx.db;
    const FileStore& files = ctx.files;
    const std::int64_t now = ctx.now;
    struct StaffRow {
        const char* email;
        const char* first;
        const char* middle;
        const char* last;
        std::int64_t role;
        std::int64_t office;
        bool head, owner;
        const char* status;
        bool desktop;
        const char* job;
        // The one text that may be null, as it is tested before use. The others go straight into a
        // std::string or string_view, which need a real pointer.
        const char* comment;
    };
    // The position of a row matters: it sets the phone, avatar, year in the profile text, last
    // login and creation time. A row added in the middle changes these for everyone below it, so
    // the end is the place that disturbs least.
    static constexpr StaffRow rows[] = {
        {"owner@tvrl-demo.ru", "Ольга", "Сергеевна", "Ковалёва", 1, 1, false, true, "Active", true,
         "Директор агентства", nullptr},
        {"admin@tvrl-demo.ru", "Андрей", "Викторович", "Петров", 2, 1, false, false, "Active", true,
         "Администратор CRM", nullptr},
        {"head@tvrl-demo.ru", "Марина", "Игоревна", "Соколова", 3, 1, true, false, "Active", true,
         "Руководитель отдела продаж", nullptr},
        {"volkov@tvrl-demo.ru", "Дмитрий", "Андреевич", "Волков", 3, 2, true, false, "Active", true,
         "Руководитель офиса", nullptr},
        {"manager@tvrl-demo.ru", "Иван", "Петрович", "Смирнов", 4, 1, false, false, "Active", true,
         "Риелтор", "Лучший по сделкам за квартал"},
        {"novikova@tvrl-demo.ru", "Екатерина", "Олеговна", "Новикова", 4, 2, false, false, "Active",
         true, "Риелтор", nullptr},
        {"morozov@tvrl-demo.ru", "Сергей", "Николаевич", "Морозов", 4, 3, false, false, "Active",
         true, "Риелтор", nullptr},
        {"lebedeva@tvrl-demo.ru", "Анна", "Михайловна", "Лебедева", 5, 1, false, false, "Active",
         true, "Помощник риелтора", nullptr},
        {"viewer@tvrl-demo.ru", "Павел", "Сергеевич", "Егоров", 6, 1, false, false, "Active", true,
         "Бухгалтер", "Только просмотр"},
        {"orlova@tvrl-demo.ru", "Наталья", "Алексеевна", "Орлова", 7, 3, false, false, "Invited",
         true, "Стажёр", "Испытательный срок до конца месяца"},
        {"mobile@tvrl-demo.ru", "Виктор", "Павлович", "Зайцев", 4, 2, false, false, "Active", false,
         "Риелтор (выездной)", "Работает только в мобильном приложении"},
        {"kuznetsov@tvrl-demo.ru", "Алексей", "Иванович", "Кузнецов", 4, 3, false, false,
         "Suspended", true, "Риелтор", "Уволен, доступ закрыт"},
    };
    std::vector<Staff> staff;
    std::uint64_t variant = 0;
    for (const auto& r : rows) {
        const std::string first = r.first, last = r.last;
        // The increment happens inside this call, so the rest of the pass sees the new value: 1
        // for the first row, 12 for the last.
        const std::string avatar =
            files.save("avatars", "avatar.png", render_avatar_png(++variant, 128));
        const std::string slug = translit(last) + "-" + translit(first);
        // Stricter than the flag returned at the end of the pass: an invited member is not active
        // here, and so gets no telegram, profile text or last login.
        const bool active = std::string_view(r.status) == "Active";
        // Values match columns by position, so a new column needs its mark and its value at the
        // same place. Traced for the sixth row: 6 divides by 3 and by 2, so both whatsapp and
        // instagram are filled; the profile says 2014 + 6 = 2020; the last login is 22200 seconds
        // ago, and the account is 400 - 120 = 280 days old. Only active members with role 3 or 4
        // are public on the site.
        std::int64_t id = db.insert(
            "INSERT INTO users (email, password_hash, first_name, last_name, middle_name, "
            "display_name, phone, telegram, whatsapp, instagram, admin_comment, job_title, about, "
            "is_public_on_site, public_slug, avatar_path, role_id, office_id, is_office_head, "
            "is_owner, status, desktop_access, last_login_at, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {std::string(r.email), hash_password(kDemoPassword), first, last, std::string(r.middle),
             first + " " + last, staff_phone(static_cast<std::int64_t>(variant)),
             active ? SqlValue("@" + translit(first) + "_" + translit(last)) : SqlValue(nullptr),
             // Some reach clients by WhatsApp on their work number, some keep an Instagram page.
             variant % 3 == 0 ? SqlValue(staff_phone(static_cast<std::int64_t>(variant)))
                              : SqlValue(nullptr),
             active && variant % 2 == 0 ? SqlValue("@" + translit(first) + "." + translit(last))
                                        : SqlValue(nullptr),
             r.comment ? SqlValue(std::string(r.comment)) : SqlValue(nullptr), std::string(r.job),
             active ? SqlValue("Помогаю найти жильё в Краснодаре и крае. Работаю в агентстве с " +
                               std::to_string(2014 + static_cast<int>(variant % 9)) + " года.")
                    : SqlValue(nullptr),
             std::int64_t{active && r.role >= 3 && r.role <= 4 ? 1 : 0}, slug, avatar, r.role,
             r.office, std::int64_t{r.head ? 1 : 0}, std::int64_t{r.owner ? 1 : 0},
             std::string(r.status), std::int64_t{r.desktop ? 1 : 0},
             active ? SqlValue(iso_utc(now - static_cast<std::int64_t>(variant) * 3700))
                    : SqlValue(nullptr),
             iso_utc(now - 400 * kDay + static_cast<std::int64_t>(variant) * 20 * kDay)});
        // The office can point to its head only once the user has an id, so this half of the link
        // follows the insert, which has already set is_office_head. Offices 1 and 2 get a head
        // from these rows.
        if (r.head) db.run("UPDATE offices SET head_user_id = ? WHERE id = ?", {id, r.office});
        // Reads the code back from the table, which is why seed_roles has to run first.
        auto role = db.row("SELECT code FROM roles WHERE id = ?", {r.role});
        // Only Suspended turns this flag off, so the invited trainee still gets activity entries.
        staff.push_back({id, first + " " + last, role->at("code").get<std::string>(), r.office,
                         std::string_view(r.status) != "Suspended"});
    }
    return staff;
}

// Writes 12 entries per unit of scale for each active member, oldest step first. Staff, objects
// and leads must be seeded before, since the entries use their ids and titles.
void seed_member_activity(SeedContext& ctx, const std::vector<Staff>& staff,
                          const std::vector<ObjectInfo>& objects,
                          const std::vector<LeadInfo>& leads) {
    Rng& rng = ctx.rng;
    const std::int64_t now = ctx.now;
    static constexpr std::pair<std::string_view, std::string_view> lead_words[] = {
        {"InProgress", "В работе"}, {"Won", "Успех"}, {"Lost", "Отказ"}};
    for (const auto& s : staff) {
        if (!s.active) continue;
        const std::int64_t count = 12 * ctx.scale;
        for (std::int64_t i = 0; i < count; ++i) {
            // The scale makes the log denser, not longer: the first step is 24 days back at scale
            // 1 (12 * 2) and at scale 2 (24 * 2 / 2). Since i stays below count, the time is in
            // the past. The random part is less than a day, so entries keep their order at scale
            // 1, but from scale 3 the steps are 16 hours or less and neighbours may swap.
            const std::int64_t at = now - (count - i) * 2 * kDay / ctx.scale - rng.below(kDay);
            const auto& o = rng.pick(objects);
            const auto& l = rng.pick(leads);
            const std::string_view word = rng.pick(lead_words).second;
            struct Entry {
                const char* action;
                const char* entity;
                std::string title;
                std::optional<std::string> details;
            };
            // Built anew on each pass because the titles depend on the lead and object just drawn.
            // Only the status entry has details, and login has no entity, which is stored as NULL.
            const Entry entries[] = {
                {"login", nullptr, "", std::nullopt},
                {"create", "lead", l.name, std::nullopt},
                {"update", "object", o.title, std::nullopt},
                {"status", "lead", l.name, std::string(word)},
                {"create", "task", "Позвонить клиенту: " + l.name, std::nullopt},
                {"create", "photo", o.title, std::nullopt}};
            const Entry& e = entries[static_cast<std::size_t>(rng.below(6))];
            ctx.db.insert(
                "INSERT INTO member_activity (user_id, action, entity_type, title, details, "
                "occurred_at) VALUES (?, ?, ?, ?, ?, ?)",
                {s.id, std::string(e.action),
                 e.entity ? SqlValue(std::string(e.entity)) : SqlValue(nullptr),
                 e.title.empty() ? SqlValue(nullptr) : SqlValue(e.title), nullable(e.details),
                 iso_utc(at)});
        }
    }
}

}  // namespace tvrl::demo::seed
