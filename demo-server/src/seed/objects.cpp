/*
 * Generates the sample listings, one per loop pass, and hands each to the helpers that add photos,
 * comments, publications and views. The loop index fixes the property type and the deal type and
 * largely the status; sizes, price, address and attributes are then drawn to suit them. Searchable
 * values go into columns of the objects row, while the rest is packed into two JSON texts. The row
 * must be inserted before its history and the helpers' rows, which need its id. Draws come from
 * the generator shared through the context, so adding or reordering one changes the data that
 * follows.
 */
#include <cmath>

#include "catalogue.hpp"
#include "common.hpp"

namespace tvrl::demo::seed {
namespace {

constexpr std::string_view kStreets[] = {
    "ул. Красная",      "ул. Северная",   "ул. Ставропольская",       "ул. Тургенева",
    "ул. Московская",   "ул. Калинина",   "ул. Рашпилевская",         "ул. Садовая",
    "ул. Уральская",    "ул. Зиповская",  "ул. Кубанская Набережная", "ул. Будённого",
    "ул. Дзержинского", "ул. Российская", "ул. Героя Яцкова",         "ул. Гидростроителей"};
constexpr std::string_view kSettlements[] = {"пос. Знаменский",     "ст. Елизаветинская",
                                             "пос. Индустриальный", "х. Ленина",
                                             "пос. Белозёрный",     "ст. Старокорсунская"};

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
    // The random step of 0 or 1 blurs the cycle without breaking its proportions: index 3 lands on
    // Active or on Sold. Half of the twelve entries are Active.
    std::string status(cycle[static_cast<std::size_t>((i + rng.below(2)) % 12)]);
    // The cycle knows only Sold, so a rental that lands there is renamed to keep status and deal
    // type consistent.
    if (status == "Sold" && deal_type == "Rent") status = "Rented";
    return status;
}

}  // namespace

std::vector<ObjectInfo> seed_objects(SeedContext& ctx, const std::vector<Staff>& staff) {
    Connection& db = ctx.db;
    Rng& rng = ctx.rng;
    const std::int64_t now = ctx.now;
    static constexpr std::string_view renovations[] = {"None", "Cosmetic", "Euro", "Designer"};
    static constexpr std::string_view materials[] = {"Brick", "Panel", "Monolith", "Block"};
    static constexpr std::string_view balconies[] = {"None", "Balcony", "Loggia",
                                                     "BalconyAndLoggia"};
    static constexpr std::string_view bathrooms[] = {"Combined", "Separate"};
    static constexpr std::string_view parkings[] = {"Yard", "Underground", "Guarded"};
    static constexpr std::string_view commercial[] = {"Office", "Retail", "FreePurpose",
                                                      "Warehouse", "PublicCatering"};
    // Runs parallel to the codes above: one index picks from both arrays, so they must keep the
    // same order and length.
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
    for (std::int64_t i = 0; i < kSampleObjects * ctx.scale; ++i) {
        const std::string type(codes::property_types[static_cast<std::size_t>(i % 8)]);
        const bool is_land = type == "Land";
        const bool living = type != "Land" && type != "Commercial";
        const bool flat = type == "Apartment" || type == "Room";
        // Every third index is a rental unless it is land, which is only sold.
        const std::string deal = (!is_land && i % 3 == 0) ? "Rent" : "Sale";
        const std::string status = object_status(rng, deal, i);
        const auto& manager = rng.pick(team);
        // Flats, rooms and commercial space are placed in the city without a draw; houses and
        // plots get there in about 30% of cases and otherwise go to a settlement.
        const bool in_city = flat || type == "Commercial" || rng.chance(30);

        json attributes = json::object();
        std::optional<std::int64_t> rooms, floor, floors_total;
        double area = 0, land = 0;
        std::string title;
        bool studio = false;
        if (type == "Apartment") {
            // Zero rooms stands for a studio while the area and title are worked out. Otherwise
            // each room adds 17 m² to a base of 30: two rooms and a draw of 55 give 30 + 34 + 5.5
            // = 69.5.
            rooms = rng.between(0, 4);
            studio = *rooms == 0;
            area = studio ? 24.0 + static_cast<double>(rng.below(80)) / 10
                          : 30.0 + static_cast<double>(*rooms) * 17 +
                                static_cast<double>(rng.below(120)) / 10;
            static constexpr std::int64_t heights[] = {5, 9, 12, 16, 24};
            // The building height is drawn before the floor, so that the floor can be limited to
            // it.
            floors_total = rng.pick(heights);
            floor = rng.between(1, *floors_total);
            title = studio ? "Студия, " + area_text(area) + " м²"
                           : std::to_string(*rooms) + "-комн. квартира, " + area_text(area) + " м²";
            // The column stores a studio as one room; the isStudio attribute keeps the
            // distinction.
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
            // Here the floor comes first and serves as the lower bound for the height, which keeps
            // the floor inside the building.
            floor = rng.between(1, 2);
            floors_total = rng.between(*floor, 9);
            attributes["commercialType"] = commercial[k];
            title = std::string(commercial_titles[k]) + ", " + area_text(area) + " м²";
        } else if (is_land) {
            // Only the plot size is set; the building area stays 0 and is later stored as NULL,
            // with the plot going to landArea.
            land = 4.0 + static_cast<double>(rng.below(160)) / 10;
            title = "Участок " + area_text(land) + " сот., " + (rng.chance(70) ? "ИЖС" : "СНТ");
            // Read back from the title instead of drawn again, so the two cannot disagree.
            // Changing the title's ending would break this test.
            attributes["lotType"] = title.ends_with("ИЖС") ? "IZHS" : "SNT";
        } else {
            // The remaining types are houses with a plot: both areas are set, and the floor stays
            // empty because the whole building is offered.
            rooms = rng.between(2, 6);
            area = 60.0 + static_cast<double>(rng.below(2200)) / 10;
            land = 2.0 + static_cast<double>(rng.below(120)) / 10;
            floors_total = rng.between(1, 3);
            const std::string noun(codes::label_of(codes::property_type_labels, type));
            title = noun + " " + area_text(area) + " м², участок " + area_text(land) + " сот.";
        }

        double price = 0;
        if (deal == "Rent") {
            // Rent for living space has a fixed part plus a rate per m²: 50 m² at 400 gives 12000
            // + 20000 = 32000. Commercial rent is the rate alone.
            price = type == "Commercial"
                        ? area * (600 + static_cast<double>(rng.below(600)))
                        : 12000 + area * (350 + static_cast<double>(rng.below(200)));
            price = std::round(price / 1000) * 1000;
        } else if (is_land) {
            // Land is priced per unit of plot size and rounded to ten thousand: 6.5 at 150000 is
            // 975000, which becomes 980000.
            price =
                std::round(land * (90000 + static_cast<double>(rng.below(120000))) / 10000) * 10000;
        } else {
            price =
                std::round(area * (85000 + static_cast<double>(rng.below(70000))) / 10000) * 10000;
        }
        // The owner's price is 4% below the listed one, to the nearest thousand: 5,430,000 gives
        // 5,212,800, stored as 5,213,000.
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
        // The point is drawn around one centre, up to 0.06 degrees in latitude and 0.09 in
        // longitude, independently of the street or settlement chosen above.
        const double lat = 45.035 + static_cast<double>(rng.between(-600, 600)) / 10000;
        const double lon = 38.975 + static_cast<double>(rng.between(-900, 900)) / 10000;
        // Pairs that start with a string make the JSON library build an object here, not an array.
        // The value key repeats the address column, and parts that were not generated are explicit
        // nulls.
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
            // Living and kitchen areas are fixed shares of the total, kept to one decimal: 54.3 m²
            // gives 32.6 and 8.1. A studio has no separate kitchen, hence the null.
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
            // Uses the year just stored, so the flag always matches it; houses are never marked as
            // new.
            attributes["isNewBuilding"] =
                flat && attributes["buildYear"].get<std::int64_t>() >= 2020;
            // Lift and rubbish chute follow from the height: a flat or room in a 5-floor building
            // has neither, while one with 9 floors has a lift and perhaps a chute.
            attributes["hasLift"] = flat && floors_total.value_or(1) >= 6;
            attributes["hasRubbishChute"] = flat && floors_total.value_or(1) >= 9 && rng.chance(50);
        }
        if (type != "Room" && !is_land) attributes["parking"] = rng.pick(parkings);
        // Holds for plots and houses alone, as other types leave the plot size at 0.
        if (land > 0) attributes["landArea"] = std::round(land * 10) / 10;
        attributes["propertyRights"] = rng.chance(80) ? "Owner" : "Agent";
        attributes["metroName"] = nullptr;
        attributes["metroTimeMin"] = nullptr;
        attributes["haggle"] = rng.chance(40);
        attributes["mortgage"] = deal == "Sale" && rng.chance(70);
        if (deal == "Rent") {
            attributes["rentPeriod"] = rng.chance(85) ? "LongTerm" : "Daily";
            attributes["requiresDeposit"] = rng.chance(70);
            // The deposit equals the rent and is null when none is required; the flag is read back
            // so that the pair agrees.
            attributes["depositAmount"] =
                attributes["requiresDeposit"].get<bool>() ? json(price) : json(nullptr);
        }

        // Listings start about 180 days back and move forward 3 days per index, divided by the
        // scale: at scale 2 the second one lies 178.5 days back. Multiplying by the day length
        // before dividing keeps that half day. Dates stay in the past while kSampleObjects is at
        // most 60.
        const std::int64_t created =
            now - (180 * ctx.scale - i * 3) * kDay / ctx.scale - rng.below(kDay);
        // Values in a braced list are evaluated left to right, so the draws inside it have a fixed
        // order. A draft has no description and draws none.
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
        db.insert(
            "INSERT INTO object_history (object_id, at, type, text, user_id) VALUES (?, ?, "
            "'Создан', ?, ?)",
            {id, iso_utc(created), "Объект создал(а) " + manager.name, manager.id});
        // Lead and deal seeding work from this summary, so status and price must match the
        // inserted row.
        objects.push_back({id, title, deal, status, price, manager.id});
        seed_object_photos(ctx, id, i, status, is_land);
        seed_object_comments(ctx, id, created, team);
        // Reserved listings count as listed too; for other statuses no publication is enabled.
        const bool listed = status == "Active" || status == "Reserved";
        seed_object_publications(ctx, id, listed);
        seed_object_views(ctx, id, listed);
    }
    return objects;
}

}  // namespace tvrl::demo::seed
