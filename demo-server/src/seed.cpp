#include "seed.hpp"

#include <array>
#include <cmath>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "catalogue.hpp"
#include "crypto.hpp"
#include "media.hpp"

namespace tvrl::demo {
namespace {

constexpr std::int64_t kDay = 86400;

// mt19937_64's output sequence is fixed by the standard, unlike the library's distributions,
// so the sample is the same with every compiler.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : engine_(seed) {}
    std::uint64_t next() { return engine_(); }
    std::int64_t below(std::int64_t n) {
        return n <= 0 ? 0 : static_cast<std::int64_t>(engine_() % static_cast<std::uint64_t>(n));
    }
    std::int64_t between(std::int64_t lo, std::int64_t hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[static_cast<std::size_t>(below(static_cast<std::int64_t>(N)))];
    }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(below(static_cast<std::int64_t>(items.size())))];
    }

  private:
    std::mt19937_64 engine_;
};

constexpr std::string_view kMaleNames[] = {
    "Александр", "Дмитрий", "Максим", "Сергей", "Андрей",  "Алексей", "Артём",    "Илья",
    "Кирилл",    "Михаил",  "Никита", "Роман",  "Евгений", "Олег",    "Владимир", "Константин"};
constexpr std::string_view kFemaleNames[] = {
    "Анна", "Мария",  "Елена", "Ольга",     "Наталья", "Татьяна",  "Ирина",  "Светлана",
    "Юлия", "Ксения", "Дарья", "Екатерина", "Алина",   "Виктория", "Полина", "Марина"};
// Surnames whose feminine form adds "а".
constexpr std::string_view kSurnames[] = {
    "Иванов",    "Кузнецов", "Попов",    "Васильев", "Петров",   "Соколов", "Михайлов",
    "Новиков",   "Фёдоров",  "Морозов",  "Волков",   "Алексеев", "Лебедев", "Семёнов",
    "Егоров",    "Павлов",   "Козлов",   "Степанов", "Николаев", "Орлов",   "Андреев",
    "Макаров",   "Никитин",  "Захаров",  "Зайцев",   "Соловьёв", "Борисов", "Яковлев",
    "Григорьев", "Романов",  "Воробьёв", "Сергеев",  "Фролов",   "Беляев",  "Тарасов"};
constexpr std::string_view kStreets[] = {
    "ул. Красная",      "ул. Северная",   "ул. Ставропольская",       "ул. Тургенева",
    "ул. Московская",   "ул. Калинина",   "ул. Рашпилевская",         "ул. Садовая",
    "ул. Уральская",    "ул. Зиповская",  "ул. Кубанская Набережная", "ул. Будённого",
    "ул. Дзержинского", "ул. Российская", "ул. Героя Яцкова",         "ул. Гидростроителей"};
constexpr std::string_view kSettlements[] = {"пос. Знаменский",     "ст. Елизаветинская",
                                             "пос. Индустриальный", "х. Ленина",
                                             "пос. Белозёрный",     "ст. Старокорсунская"};

std::string translit(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> table[] = {
        {"а", "a"},  {"б", "b"},  {"в", "v"},   {"г", "g"},  {"д", "d"},  {"е", "e"},
        {"ё", "e"},  {"ж", "zh"}, {"з", "z"},   {"и", "i"},  {"й", "y"},  {"к", "k"},
        {"л", "l"},  {"м", "m"},  {"н", "n"},   {"о", "o"},  {"п", "p"},  {"р", "r"},
        {"с", "s"},  {"т", "t"},  {"у", "u"},   {"ф", "f"},  {"х", "kh"}, {"ц", "ts"},
        {"ч", "ch"}, {"ш", "sh"}, {"щ", "sch"}, {"ъ", ""},   {"ы", "y"},  {"ь", ""},
        {"э", "e"},  {"ю", "yu"}, {"я", "ya"},  {"А", "a"},  {"Б", "b"},  {"В", "v"},
        {"Г", "g"},  {"Д", "d"},  {"Е", "e"},   {"Ё", "e"},  {"Ж", "zh"}, {"З", "z"},
        {"И", "i"},  {"Й", "y"},  {"К", "k"},   {"Л", "l"},  {"М", "m"},  {"Н", "n"},
        {"О", "o"},  {"П", "p"},  {"Р", "r"},   {"С", "s"},  {"Т", "t"},  {"У", "u"},
        {"Ф", "f"},  {"Х", "kh"}, {"Ц", "ts"},  {"Ч", "ch"}, {"Ш", "sh"}, {"Щ", "sch"},
        {"Э", "e"},  {"Ю", "yu"}, {"Я", "ya"}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool matched = false;
        for (auto [from, to] : table) {
            if (text.substr(i, from.size()) == from) {
                out += to;
                i += from.size();
                matched = true;
                break;
            }
        }
        if (!matched) out += text[i++];
    }
    return out;
}

std::string two(std::int64_t n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string mobile_phone(Rng& rng) {
    return "+7 (9" + two(rng.below(100)) + ") " + std::to_string(rng.between(100, 999)) + "-" +
           two(rng.below(100)) + "-" + two(rng.below(100));
}

struct Person {
    std::string first, last;
    bool female;
    std::string full() const { return first + " " + last; }
};

Person random_person(Rng& rng) {
    bool female = rng.chance(50);
    std::string last(rng.pick(kSurnames));
    if (female) last += "а";
    return {std::string(female ? rng.pick(kFemaleNames) : rng.pick(kMaleNames)), last, female};
}

std::string day_of(std::int64_t epoch) {
    return iso_utc(epoch).substr(0, 10);
}

// --- the agency, offices, roles and staff ---

struct Staff {
    std::int64_t id;
    std::string name;
    std::string role;
    std::int64_t office;
    bool active;
};

std::string staff_phone(std::int64_t n) {
    return "+7 (918) 4" + two(n * 7 % 100) + "-" + two(n * 3 % 100) + "-" + two(n * 11 % 100);
}

void seed_agency_settings(Connection& db) {
    // The feed token is a credential of the feed URLs: random, never derived from the seed.
    const std::string token = random_token();
    db.insert(
        "INSERT INTO agency (id, name, legal_name, tax_regime, inn, ogrn, kpp, contact_email, "
        "contact_phone, subdomain, custom_domain, accent_color_override, maps_key, "
        "yandex_enabled, open_free_enabled, dadata_key, feed_token) VALUES (1, 'АН «Южный "
        "квартал»', 'ООО «Южный квартал»', 2, '2310123456', '1152310001234', '231001001', "
        "'info@yuzhny-kvartal.ru', '+7 (861) 200-10-10', 'yuzhny-kvartal', NULL, '#2f6fdb', "
        "NULL, 0, 1, NULL, ?)",
        {token});
    db.exec_script(R"sql(
INSERT INTO offices (id, name, phone, address, is_head_office) VALUES
  (1, 'Центральный офис', '+7 (861) 200-10-10', 'г. Краснодар, ул. Красная, д. 122', 1),
  (2, 'Офис «Фестивальный»', '+7 (861) 200-20-20', 'г. Краснодар, ул. Тургенева, д. 135', 0),
  (3, 'Офис в Новороссийске', '+7 (8617) 30-40-50', 'г. Новороссийск, ул. Советов, д. 42', 0);
INSERT INTO platforms (code, label, sort_order) VALUES
  ('avito', 'Авито', 1), ('cian', 'ЦИАН', 2), ('yandex', 'Яндекс Недвижимость', 3),
  ('domclick', 'ДомКлик', 4);
INSERT INTO plans (code, name, price_monthly_rub, sort_order) VALUES
  ('start', 'Старт', 1990, 1), ('business', 'Бизнес', 4990, 2), ('pro', 'Профи', 9990, 3);
)sql");
}

void seed_roles(Connection& db) {
    struct RoleRow {
        std::int64_t id;
        const char* code;
        const char* name;
        bool system;
    };
    static constexpr RoleRow roles[] = {{1, "owner", "Владелец", true},
                                        {2, "admin", "Администратор", true},
                                        {3, "office_head", "Руководитель отдела", true},
                                        {4, "manager", "Риелтор", true},
                                        {5, "assistant", "Помощник", true},
                                        {6, "viewer", "Наблюдатель", true},
                                        {7, "trainee", "Стажёр", false}};
    for (const auto& r : roles) {
        db.insert(
            "INSERT INTO roles (id, code, name, is_system, sort_order) VALUES (?, ?, ?, ?, ?)",
            {r.id, std::string(r.code), std::string(r.name), std::int64_t{r.system ? 1 : 0}, r.id});
        for (const auto& p : permission_catalogue()) {
            int level = r.system ? system_role_level(r.code, p) : 0;
            if (!r.system) {  // the trainee sees and works only on their own records
                const std::string_view k = p.key;
                if (k == "objects.view" || k == "leads.view" || k == "leads.create" ||
                    k == "tasks.view" || k == "tasks.change_status") {
                    level = 1;
                } else if (k == "users.view" || k == "offices.view" || k == "mobile.login") {
                    level = 3;
                }
            }
            if (level > 0) {
                db.insert(
                    "INSERT INTO role_permissions (role_id, perm_key, level) VALUES (?, ?, ?)",
                    {r.id, std::string(p.key), std::int64_t{level}});
            }
        }
    }
}

std::vector<Staff> seed_staff(Connection& db, const FileStore& files, std::int64_t now) {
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
        const char* comment;
    };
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
        const std::string avatar =
            files.save("avatars", "avatar.png", render_avatar_png(++variant, 128));
        const std::string slug = translit(last) + "-" + translit(first);
        const bool active = std::string_view(r.status) == "Active";
        std::int64_t id = db.insert(
            "INSERT INTO users (email, password_hash, first_name, last_name, middle_name, "
            "display_name, phone, telegram, whatsapp, admin_comment, job_title, about, "
            "is_public_on_site, public_slug, avatar_path, role_id, office_id, is_office_head, "
            "is_owner, status, desktop_access, last_login_at, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {std::string(r.email),
             hash_password(kDemoPassword),
             first,
             last,
             std::string(r.middle),
             first + " " + last,
             staff_phone(static_cast<std::int64_t>(variant)),
             active ? SqlValue("@" + translit(first) + "_" + translit(last)) : SqlValue(nullptr),
             nullptr,
             r.comment ? SqlValue(std::string(r.comment)) : SqlValue(nullptr),
             std::string(r.job),
             active ? SqlValue("Помогаю найти жильё в Краснодаре и крае. Работаю в агентстве с " +
                               std::to_string(2014 + static_cast<int>(variant % 9)) + " года.")
                    : SqlValue(nullptr),
             std::int64_t{active && r.role >= 3 && r.role <= 4 ? 1 : 0},
             slug,
             avatar,
             r.role,
             r.office,
             std::int64_t{r.head ? 1 : 0},
             std::int64_t{r.owner ? 1 : 0},
             std::string(r.status),
             std::int64_t{r.desktop ? 1 : 0},
             active ? SqlValue(iso_utc(now - static_cast<std::int64_t>(variant) * 3700))
                    : SqlValue(nullptr),
             iso_utc(now - 400 * kDay + static_cast<std::int64_t>(variant) * 20 * kDay)});
        if (r.head) db.run("UPDATE offices SET head_user_id = ? WHERE id = ?", {id, r.office});
        auto role = db.row("SELECT code FROM roles WHERE id = ?", {r.role});
        staff.push_back({id, first + " " + last, role->at("code").get<std::string>(), r.office,
                         std::string_view(r.status) != "Suspended"});
    }
    return staff;
}

// The members who carry records: everyone active but the administrator and the viewer (the
// owner still sells, as owners of small agencies do).
std::vector<Staff> workers(const std::vector<Staff>& staff) {
    std::vector<Staff> out;
    for (const auto& s : staff) {
        if (s.active && s.role != "admin" && s.role != "viewer") {
            out.push_back(s);
        }
    }
    return out;
}

// --- objects with photos, comments, publications and views ---

struct ObjectInfo {
    std::int64_t id;
    std::string title;
    std::string deal_type;
    std::string status;
    double price;
    std::int64_t manager;
};

std::string area_text(double area) {
    if (std::fabs(area - std::round(area)) < 0.05) return std::to_string(std::llround(area));
    std::string s = std::to_string(std::llround(area * 10));
    return s.substr(0, s.size() - 1) + "," + s.substr(s.size() - 1);
}

std::string object_status(Rng& rng, const std::string& deal_type, std::int64_t i) {
    // Every status occurs; active listings dominate as in a working agency.
    static constexpr std::string_view cycle[] = {"Active", "Active",   "Draft",    "Active",
                                                 "Sold",   "Active",   "Reserved", "OnModeration",
                                                 "Active", "Archived", "Active",   "Sold"};
    std::string status(cycle[static_cast<std::size_t>((i + rng.below(2)) % 12)]);
    if (status == "Sold" && deal_type == "Rent") status = "Rented";
    return status;
}

std::vector<ObjectInfo> seed_objects(Connection& db, const FileStore& files, Rng& rng,
                                     const std::vector<Staff>& staff, std::int64_t now) {
    static constexpr std::string_view renovations[] = {"None", "Cosmetic", "Euro", "Designer"};
    static constexpr std::string_view materials[] = {"Brick", "Panel", "Monolith", "Block"};
    static constexpr std::string_view balconies[] = {"None", "Balcony", "Loggia",
                                                     "BalconyAndLoggia"};
    static constexpr std::string_view bathrooms[] = {"Combined", "Separate"};
    static constexpr std::string_view parkings[] = {"Yard", "Underground", "Guarded"};
    static constexpr std::string_view commercial[] = {"Office", "Retail", "FreePurpose",
                                                      "Warehouse", "PublicCatering"};
    static constexpr std::string_view commercial_titles[] = {
        "Офисное помещение", "Торговое помещение", "Помещение свободного назначения", "Склад",
        "Помещение под общепит"};
    static constexpr std::string_view descriptions[] = {
        "Светлый и тёплый объект в хорошем состоянии. Рядом школа, детский сад, магазины и "
        "остановки общественного транспорта.",
        "Тихий район с развитой инфраструктурой, удобный выезд на главные улицы. Документы "
        "готовы к сделке, один взрослый собственник.",
        "Хорошая планировка, окна выходят во двор. Подходит под ипотеку, возможен торг после "
        "просмотра.",
        "Объект в новом районе: парк в пяти минутах пешком, рядом строится школа. Показы в "
        "любой день по договорённости."};
    const auto team = workers(staff);
    std::vector<ObjectInfo> objects;
    for (std::int64_t i = 0; i < 60; ++i) {
        const std::string type(codes::property_types[static_cast<std::size_t>(i % 8)]);
        const bool is_land = type == "Land";
        const bool living = type != "Land" && type != "Commercial";
        const bool flat = type == "Apartment" || type == "Room";
        const std::string deal = (!is_land && i % 3 == 0) ? "Rent" : "Sale";
        const std::string status = object_status(rng, deal, i);
        const auto& manager = rng.pick(team);
        const bool in_city = flat || type == "Commercial" || rng.chance(30);

        json attributes = json::object();
        std::optional<std::int64_t> rooms, floor, floors_total;
        double area = 0, land = 0;
        std::string title;
        bool studio = false;
        if (type == "Apartment") {
            rooms = rng.between(0, 4);
            studio = *rooms == 0;
            area = studio ? 24.0 + static_cast<double>(rng.below(80)) / 10
                          : 30.0 + static_cast<double>(*rooms) * 17 +
                                static_cast<double>(rng.below(120)) / 10;
            static constexpr std::int64_t heights[] = {5, 9, 12, 16, 24};
            floors_total = rng.pick(heights);
            floor = rng.between(1, *floors_total);
            title = studio ? "Студия, " + area_text(area) + " м²"
                           : std::to_string(*rooms) + "-комн. квартира, " + area_text(area) + " м²";
            if (studio) rooms = 1;
        } else if (type == "Room") {
            rooms = 1;
            area = 11.0 + static_cast<double>(rng.below(90)) / 10;
            floors_total = 5 + rng.below(5);
            floor = rng.between(1, *floors_total);
            title = "Комната " + area_text(area) + " м² в " + std::to_string(rng.between(2, 4)) +
                    "-комн. квартире";
        } else if (type == "Commercial") {
            auto k = static_cast<std::size_t>(rng.below(5));
            area = 40.0 + static_cast<double>(rng.below(3000)) / 10;
            floor = rng.between(1, 2);
            floors_total = rng.between(*floor, 9);
            attributes["commercialType"] = commercial[k];
            title = std::string(commercial_titles[k]) + ", " + area_text(area) + " м²";
        } else if (is_land) {
            land = 4.0 + static_cast<double>(rng.below(160)) / 10;
            title = "Участок " + area_text(land) + " сот., " + (rng.chance(70) ? "ИЖС" : "СНТ");
            attributes["lotType"] = title.ends_with("ИЖС") ? "IZHS" : "SNT";
        } else {
            rooms = rng.between(2, 6);
            area = 60.0 + static_cast<double>(rng.below(2200)) / 10;
            land = 2.0 + static_cast<double>(rng.below(120)) / 10;
            floors_total = rng.between(1, 3);
            static constexpr std::pair<std::string_view, std::string_view> names[] = {
                {"House", "Дом"},
                {"HousePartial", "Часть дома"},
                {"Townhouse", "Таунхаус"},
                {"Cottage", "Коттедж"}};
            std::string noun;
            for (auto [code, label] : names)
                if (code == type) noun = label;
            title = noun + " " + area_text(area) + " м², участок " + area_text(land) + " сот.";
        }

        double price = 0;
        if (deal == "Rent") {
            price = type == "Commercial"
                        ? area * (600 + static_cast<double>(rng.below(600)))
                        : 12000 + area * (350 + static_cast<double>(rng.below(200)));
            price = std::round(price / 1000) * 1000;
        } else if (is_land) {
            price =
                std::round(land * (90000 + static_cast<double>(rng.below(120000))) / 10000) * 10000;
        } else {
            price =
                std::round(area * (85000 + static_cast<double>(rng.below(70000))) / 10000) * 10000;
        }
        const double owner_price = std::round(price * 0.96 / 1000) * 1000;

        const std::string street(rng.pick(kStreets));
        const std::string house = std::to_string(rng.between(1, 240));
        const std::string city = in_city ? "г. Краснодар" : std::string(rng.pick(kSettlements));
        std::string address = "Краснодарский край, " + city + ", " + street + ", д. " + house;
        std::optional<std::string> flat_no;
        if (flat) {
            flat_no = std::to_string(rng.between(1, 180));
            address += ", кв. " + *flat_no;
        }
        const double lat = 45.035 + static_cast<double>(rng.between(-600, 600)) / 10000;
        const double lon = 38.975 + static_cast<double>(rng.between(-900, 900)) / 10000;
        json parts = {{"value", address},
                      {"fiasId", nullptr},
                      {"lat", lat},
                      {"lon", lon},
                      {"postalCode", "3500" + two(rng.below(90) + 10)},
                      {"region", "Краснодарский край"},
                      {"area", nullptr},
                      {"city", city},
                      {"settlement", nullptr},
                      {"street", street},
                      {"house", house},
                      {"block", nullptr},
                      {"flat", flat_no ? json(*flat_no) : json(nullptr)},
                      {"kladrId", nullptr},
                      {"fiasLevel", nullptr},
                      {"qcGeo", nullptr}};

        if (living) {
            attributes["livingArea"] = std::round(area * 0.6 * 10) / 10;
            attributes["kitchenArea"] =
                studio ? json(nullptr) : json(std::round(area * 0.15 * 10) / 10);
            attributes["ceilingHeight"] = 2.5 + static_cast<double>(rng.below(5)) / 10;
            attributes["buildYear"] = rng.between(1965, 2024);
            attributes["renovation"] = rng.pick(renovations);
            attributes["buildingType"] = rng.pick(materials);
            attributes["balcony"] = flat ? json(rng.pick(balconies)) : json(nullptr);
            attributes["bathroom"] = rng.pick(bathrooms);
            attributes["isStudio"] = studio;
            attributes["isNewBuilding"] =
                flat && attributes["buildYear"].get<std::int64_t>() >= 2020;
            attributes["hasLift"] = flat && floors_total.value_or(1) >= 6;
            attributes["hasRubbishChute"] = flat && floors_total.value_or(1) >= 9 && rng.chance(50);
        }
        if (type != "Room" && !is_land) attributes["parking"] = rng.pick(parkings);
        if (land > 0) attributes["landArea"] = std::round(land * 10) / 10;
        attributes["propertyRights"] = rng.chance(80) ? "Owner" : "Agent";
        attributes["metroName"] = nullptr;
        attributes["metroTimeMin"] = nullptr;
        attributes["haggle"] = rng.chance(40);
        attributes["mortgage"] = deal == "Sale" && rng.chance(70);
        if (deal == "Rent") {
            attributes["rentPeriod"] = rng.chance(85) ? "LongTerm" : "Daily";
            attributes["requiresDeposit"] = rng.chance(70);
            attributes["depositAmount"] =
                attributes["requiresDeposit"].get<bool>() ? json(price) : json(nullptr);
        }

        const std::int64_t created = now - (180 - i * 3) * kDay - rng.below(kDay);
        std::int64_t id = db.insert(
            "INSERT INTO objects (title, property_type, deal_type, status, price, owner_price, "
            "total_area, rooms, floor, floors_total, description, assigned_manager_id, "
            "created_by_id, address, lat, lon, address_parts, attributes, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {title,
             type,
             deal,
             status,
             price,
             owner_price,
             area > 0 ? SqlValue(std::round(area * 10) / 10) : SqlValue(nullptr),
             nullable(rooms),
             nullable(floor),
             nullable(floors_total),
             status == "Draft" ? SqlValue(nullptr) : SqlValue(std::string(rng.pick(descriptions))),
             manager.id,
             manager.id,
             address,
             lat,
             lon,
             parts.dump(),
             attributes.dump(),
             iso_utc(created),
             iso_utc(created + rng.below(20) * kDay)});
        objects.push_back({id, title, deal, status, price, manager.id});

        // Photos: drafts have at most one; the first photo is the cover.
        const std::int64_t photo_count = status == "Draft" ? rng.below(2) : rng.between(2, 4);
        for (std::int64_t p = 0; p < photo_count; ++p) {
            const Scene scene = is_land ? Scene::Land : (p == 0 ? Scene::Facade : Scene::Interior);
            const std::uint64_t variant = rng.next();
            const std::string full =
                files.save("photos", "photo.png", render_photo_png(scene, variant, 480, 320));
            const std::string thumb =
                files.save("photos", "thumb.png", render_photo_png(scene, variant, 160, 107));
            db.insert(
                "INSERT INTO object_photos (object_id, path, thumb_path, file_name, is_cover, "
                "sort_order) VALUES (?, ?, ?, ?, ?, ?)",
                {id, full, thumb, "фото-" + std::to_string(p + 1) + ".png",
                 std::int64_t{p == 0 ? 1 : 0}, p});
        }

        static constexpr std::string_view comments[] = {
            "Собственник на связи после 18:00, ключи у консьержа.",
            "Провели показ, клиенту понравилась планировка, думает до выходных.",
            "Нужно обновить фото после ремонта в ванной.",
            "Собственник готов снизить цену на 3% при быстрой сделке.",
            "Документы проверены юристом, обременений нет.",
            "Соседи сверху шумные — предупреждать покупателей честно."};
        const std::int64_t comment_count = rng.below(3);
        for (std::int64_t c = 0; c < comment_count; ++c) {
            const auto& author = rng.pick(team);
            db.insert(
                "INSERT INTO object_comments (object_id, user_id, text, created_at) VALUES (?, ?, "
                "?, ?)",
                {id, author.id, std::string(rng.pick(comments)),
                 iso_utc(created + (c + 1) * 2 * kDay + rng.below(kDay))});
        }

        const bool listed = status == "Active" || status == "Reserved";
        for (const char* platform : {"avito", "cian", "yandex", "domclick"}) {
            db.insert(
                "INSERT INTO object_publications (object_id, platform_code, enabled) VALUES (?, "
                "?, ?)",
                {id, std::string(platform), std::int64_t{listed && rng.chance(65) ? 1 : 0}});
        }
        if (listed) {
            for (std::int64_t d = 0; d < 45; ++d) {
                const std::int64_t views = rng.below(9);
                if (views == 0) continue;
                db.insert("INSERT INTO object_views (object_id, day, views) VALUES (?, ?, ?)",
                          {id, day_of(now - d * kDay), views});
            }
        }
    }
    return objects;
}

// --- clients, leads and their history, tasks, deals, calls ---

struct LeadInfo {
    std::int64_t id;
    std::string name;
    std::string phone;
    std::optional<std::int64_t> manager;
};

std::string lead_status(Rng& rng, std::int64_t age_days) {
    // Fresh leads are mostly new; older ones have moved on.
    if (age_days < 3) return rng.chance(70) ? "New" : "InProgress";
    static constexpr std::string_view later[] = {"InProgress", "InProgress", "Scheduled",  "Won",
                                                 "Lost",       "New",        "InProgress", "Won",
                                                 "Lost",       "Spam"};
    return std::string(rng.pick(later));
}

std::string source_label(std::string_view code) {
    static constexpr std::pair<std::string_view, std::string_view> labels[] = {
        {"Visitka", "визитка"},
        {"ObjectPage", "карточка объекта"},
        {"Phone", "телефон"},
        {"Avito", "Авито"},
        {"CIAN", "ЦИАН"},
        {"YandexRealty", "Яндекс"},
        {"DomClick", "ДомКлик"},
        {"Mobile", "мобильное приложение"},
        {"Import", "импорт"},
        {"Telegram", "Telegram"},
        {"Manual", "вручную"},
        {"Api", "API"},
        {"Other", "другой источник"}};
    for (auto [c, label] : labels)
        if (c == code) return std::string(label);
    return std::string(code);
}

std::vector<LeadInfo> seed_leads(Connection& db, Rng& rng, const std::vector<Staff>& staff,
                                 const std::vector<ObjectInfo>& objects, std::int64_t now) {
    static constexpr std::string_view messages[] = {
        "Здравствуйте! Интересует объект, можно ли посмотреть в выходные?",
        "Ищем двухкомнатную квартиру в районе ФМР, бюджет до 7 млн.",
        "Хочу продать квартиру, нужна оценка.",
        "Актуально ли объявление? Торг возможен?",
        "Нужна аренда на длительный срок, с животными.",
        "Рассматриваем покупку дома с участком под ипотеку.",
        "Перезвоните, пожалуйста, после 17:00."};
    static constexpr std::string_view comments[] = {
        "Клиент просил перезвонить на следующей неделе.",
        "Отправил подборку из пяти объектов в Telegram.",
        "Одобрена ипотека в Сбербанке, ищем вариант до конца месяца.",
        "Не берёт трубку, написал в WhatsApp.",
        "Клиент сравнивает с предложением другого агентства."};
    static constexpr std::pair<std::string_view, std::string_view> status_words[] = {
        {"InProgress", "В работе"},
        {"Scheduled", "Показ назначен"},
        {"Won", "Успех"},
        {"Lost", "Отказ"},
        {"Spam", "Спам"}};
    const auto team = workers(staff);
    std::vector<ObjectInfo> active;
    for (const auto& o : objects)
        if (o.status == "Active") active.push_back(o);

    struct ClientRef {
        std::int64_t id;
        Person person;
        std::string phone;
        std::optional<std::string> email;
    };
    std::vector<ClientRef> clients;
    std::vector<LeadInfo> leads;
    for (std::int64_t i = 0; i < 120; ++i) {
        // Lead ages spread over two months, denser in recent weeks.
        const std::int64_t age = (119 - i) * (119 - i) / 240;
        const std::int64_t created = now - age * kDay - rng.below(kDay / 2) - 3600;
        ClientRef client;
        if (!clients.empty() && rng.chance(30)) {
            client = rng.pick(clients);
        } else {
            Person person = random_person(rng);
            std::optional<std::string> email;
            if (rng.chance(60)) {
                static constexpr std::string_view domains[] = {"mail.ru", "yandex.ru", "gmail.com",
                                                               "bk.ru"};
                email = translit(person.first).substr(0, 1) + "." + translit(person.last) +
                        std::to_string(rng.between(1, 99)) + "@" + std::string(rng.pick(domains));
            }
            std::string phone = mobile_phone(rng);
            std::int64_t id = db.insert(
                "INSERT INTO clients (name, phone, email, notes, created_at) VALUES (?, ?, ?, ?, "
                "?)",
                {person.full(), phone, nullable(email),
                 rng.chance(30) ? SqlValue(std::string(rng.pick(comments))) : SqlValue(nullptr),
                 iso_utc(created)});
            client = {id, person, phone, email};
            clients.push_back(client);
        }
        const std::string status = lead_status(rng, age);
        const std::string source(codes::lead_sources[static_cast<std::size_t>(rng.below(13))]);
        std::optional<std::int64_t> manager;
        if (status != "New" || rng.chance(60)) {
            manager = rng.pick(team).id;
        }
        std::optional<std::int64_t> object;
        if (rng.chance(50) && !active.empty()) {
            object = rng.pick(active).id;
        }
        const bool phone_known = source != "Telegram" || rng.chance(50);
        std::int64_t id = db.insert(
            "INSERT INTO leads (contact_name, phone, email, message, source, status, "
            "assigned_manager_id, object_id, client_id, consent_given, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {client.person.full(), phone_known ? SqlValue(client.phone) : SqlValue(nullptr),
             nullable(client.email),
             rng.chance(80) ? SqlValue(std::string(rng.pick(messages))) : SqlValue(nullptr), source,
             status, nullable(manager), nullable(object), client.id,
             std::int64_t{rng.chance(90) ? 1 : 0}, iso_utc(created)});
        leads.push_back({id, client.person.full(), client.phone, manager});

        auto activity = [&](std::int64_t at, const char* type, std::string text) {
            db.insert(
                "INSERT INTO lead_activities (lead_id, at, type, text, user_id) VALUES (?, ?, ?, "
                "?, ?)",
                {id, iso_utc(std::min(at, now - 60)), std::string(type), std::move(text),
                 nullable(manager)});
        };
        activity(created, "Создана", "Заявка поступила: " + source_label(source));
        if (status == "New") continue;
        std::int64_t at = created + 1800 + rng.below(3 * 3600);
        activity(at, "Назначение", "Назначен ответственный");
        activity(at + 600, "Звонок",
                 "Исходящий звонок, " + std::to_string(rng.between(1, 9)) + " мин.");
        if (rng.chance(60)) {
            at += kDay / 2 + rng.below(kDay);
            activity(at, "Комментарий", std::string(rng.pick(comments)));
        }
        for (auto [code, word] : status_words) {
            if (code == status)
                activity(at + 3600, "Статус", "Статус изменён на «" + std::string(word) + "»");
        }
    }
    return leads;
}

void seed_tasks(Connection& db, Rng& rng, const std::vector<Staff>& staff,
                const std::vector<ObjectInfo>& objects, const std::vector<LeadInfo>& leads,
                std::int64_t now) {
    static constexpr std::string_view descriptions[] = {"Уточнить удобное время и адрес.",
                                                        "Взять с собой копии документов.",
                                                        "Согласовать с руководителем отдела.", ""};
    const auto team = workers(staff);
    for (std::int64_t i = 0; i < 50; ++i) {
        const auto& lead = rng.pick(leads);
        const auto& object = rng.pick(objects);
        std::string title;
        std::optional<std::int64_t> related;
        switch (rng.below(6)) {
            case 0:
                title = "Позвонить клиенту: " + lead.name;
                break;
            case 1:
                title = "Показ объекта «" + object.title + "»";
                related = object.id;
                break;
            case 2:
                title = "Подготовить договор по объекту #" + std::to_string(object.id);
                related = object.id;
                break;
            case 3:
                title = "Обновить фото объекта #" + std::to_string(object.id);
                related = object.id;
                break;
            case 4:
                title = "Проверить документы собственника";
                related = object.id;
                break;
            default:
                title = "Отправить подборку объектов: " + lead.name;
                break;
        }
        static constexpr std::string_view statuses[] = {
            "New", "InProgress", "New", "Done", "InProgress", "Postponed", "Done", "Canceled"};
        const std::string status(rng.pick(statuses));
        const std::string priority(codes::task_priorities[static_cast<std::size_t>(rng.below(4))]);
        const std::int64_t due = now + rng.between(-10, 14) * kDay + rng.below(8) * 3600;
        const std::string description(rng.pick(descriptions));
        const auto& who = rng.pick(team);
        db.insert(
            "INSERT INTO tasks (title, description, priority, status, due_at, assigned_to_user_id, "
            "related_object_id, created_by_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {title, description.empty() ? SqlValue(nullptr) : SqlValue(description), priority,
             status, rng.chance(90) ? SqlValue(iso_utc(due)) : SqlValue(nullptr),
             rng.chance(95) ? SqlValue(who.id) : SqlValue(nullptr), nullable(related), who.id,
             iso_utc(now - rng.between(1, 20) * kDay)});
    }
}

void seed_deals(Connection& db, Rng& rng, const std::vector<ObjectInfo>& objects,
                std::int64_t now) {
    std::int64_t cancelled = 0;
    for (const auto& o : objects) {
        std::string status;
        if (o.status == "Sold" || o.status == "Rented") {
            status = "Completed";
        } else if (o.status == "Reserved") {
            status = "Open";
        } else if (o.status == "Active" && cancelled < 3 && rng.chance(25)) {
            status = "Cancelled";
            ++cancelled;
        } else {
            continue;
        }
        const std::int64_t opened = now - rng.between(10, 90) * kDay;
        const double amount =
            status == "Completed" ? std::round(o.price * 0.97 / 1000) * 1000 : o.price;
        db.insert(
            "INSERT INTO deals (object_id, deal_type, amount, manager_id, status, closed_at, "
            "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {o.id, o.deal_type, amount, o.manager, status,
             status == "Open" ? SqlValue(nullptr)
                              : SqlValue(iso_utc(opened + rng.between(3, 9) * kDay).substr(0, 10)),
             iso_utc(opened)});
    }
}

void seed_calls(Connection& db, const FileStore& files, Rng& rng, const std::vector<Staff>& staff,
                const std::vector<LeadInfo>& leads, std::int64_t now) {
    const auto team = workers(staff);
    std::int64_t recordings = 0;
    for (std::int64_t i = 0; i < 80; ++i) {
        const std::int64_t at = now - (80 - i) * 9 * 3600 - rng.below(3600);
        const bool inbound = rng.chance(60);
        const std::int64_t outcome = rng.below(10);
        const std::string status = outcome < 7 ? "Отвечен" : (outcome < 9 ? "Пропущен" : "Занято");
        std::optional<std::int64_t> lead;
        std::string number = mobile_phone(rng);
        if (rng.chance(60)) {
            const auto& l = rng.pick(leads);
            lead = l.id;
            number = l.phone;
        }
        std::optional<std::int64_t> duration;
        std::optional<std::string> recording;
        if (status == "Отвечен") {
            duration = rng.between(15, 600);
            if (recordings < 15 && rng.chance(40)) {
                ++recordings;
                recording =
                    files.save("recordings", "call.wav",
                               render_tone_wav(1.5, 330.0 + static_cast<double>(rng.below(300))));
            }
        }
        db.insert(
            "INSERT INTO calls (call_date, direction, caller_number, status, duration, lead_id, "
            "user_id, recording_path) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {iso_utc(at), std::string(inbound ? "Inbound" : "Outbound"), number, status,
             nullable(duration), nullable(lead), rng.pick(team).id, nullable(recording)});
    }
}

void seed_member_activity(Connection& db, Rng& rng, const std::vector<Staff>& staff,
                          const std::vector<ObjectInfo>& objects,
                          const std::vector<LeadInfo>& leads, std::int64_t now) {
    static constexpr std::pair<std::string_view, std::string_view> lead_words[] = {
        {"InProgress", "В работе"}, {"Won", "Успех"}, {"Lost", "Отказ"}};
    for (const auto& s : staff) {
        if (!s.active) continue;
        for (std::int64_t i = 0; i < 12; ++i) {
            const std::int64_t at = now - (12 - i) * 2 * kDay - rng.below(kDay);
            const auto& o = rng.pick(objects);
            const auto& l = rng.pick(leads);
            const std::string_view word = rng.pick(lead_words).second;
            struct Entry {
                const char* action;
                const char* entity;
                std::string title;
                std::optional<std::string> details;
            };
            const Entry entries[] = {
                {"login", nullptr, "", std::nullopt},
                {"create", "lead", l.name, std::nullopt},
                {"update", "object", o.title, std::nullopt},
                {"status", "lead", l.name, std::string(word)},
                {"create", "task", "Позвонить клиенту: " + l.name, std::nullopt},
                {"create", "photo", o.title, std::nullopt}};
            const Entry& e = entries[static_cast<std::size_t>(rng.below(6))];
            db.insert(
                "INSERT INTO member_activity (user_id, action, entity_type, title, details, "
                "occurred_at) VALUES (?, ?, ?, ?, ?, ?)",
                {s.id, std::string(e.action),
                 e.entity ? SqlValue(std::string(e.entity)) : SqlValue(nullptr),
                 e.title.empty() ? SqlValue(nullptr) : SqlValue(e.title), nullable(e.details),
                 iso_utc(at)});
        }
    }
}

void seed_billing_and_keys(Connection& db, std::int64_t now) {
    db.insert(
        "INSERT INTO subscription (id, plan_code, status, current_period_end, trial_ends_at) "
        "VALUES (1, 'business', 'Active', ?, NULL)",
        {day_of(now + 18 * kDay)});
    struct Key {
        const char* description;
        bool active;
        std::int64_t age_days;
    };
    for (const Key& k : {Key{"Интеграция с сайтом агентства", true, 120},
                         Key{"Импорт объектов из 1С", false, 300}}) {
        // The full key is never kept: only its hash and the prefix shown in the list.
        const std::string key = "tvrl_" + random_token();
        db.insert(
            "INSERT INTO api_keys (key_hash, key_prefix, description, is_active, created_at) "
            "VALUES (?, ?, ?, ?, ?)",
            {sha256_hex(key), key.substr(0, 12), std::string(k.description),
             std::int64_t{k.active ? 1 : 0}, iso_utc(now - k.age_days * kDay)});
    }
}

}  // namespace

void seed_agency(Connection& db, const FileStore& files, std::uint64_t seed, std::int64_t now) {
    Rng rng(seed);
    {
        seed_agency_settings(db);
        seed_roles(db);
        auto staff = seed_staff(db, files, now);
        auto objects = seed_objects(db, files, rng, staff, now);
        auto leads = seed_leads(db, rng, staff, objects, now);
        seed_tasks(db, rng, staff, objects, leads, now);
        seed_deals(db, rng, objects, now);
        seed_calls(db, files, rng, staff, leads, now);
        seed_member_activity(db, rng, staff, objects, leads, now);
        seed_billing_and_keys(db, now);
        db.run("INSERT INTO meta (key, value) VALUES ('seed', ?), ('seeded_at', ?)",
               {std::to_string(seed), iso_utc(now)});
    }
}

}  // namespace tvrl::demo
