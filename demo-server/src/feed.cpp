/*
 * Turns the agency's published objects into the XML feeds of the listing platforms and lists what
 * is wrong with a single listing. load_listings reads rows into Listing values, turning missing or
 * mistyped columns into empty fields. feed_document then picks the writer by platform code: one
 * for avito, one for cian, one shared by yandex and domclick. The writers leave most empty fields
 * out through maybe and translate internal codes to platform words through static tables.
 * check_listing runs apart from the writers: its findings hold nothing back, and the two sides
 * share only helpers such as unnamed_kind and national_number.
 */
#include "feed.hpp"

#include <cmath>
#include <cstdio>
#include <map>

#include "catalogue.hpp"
#include "xml.hpp"

namespace tvrl::demo {
namespace {

// Integers pass too and become doubles, so a price stored as 5000000 is read as 5000000.0. Null,
// strings and other types give no value instead of an exception.
std::optional<double> real(const json& v) {
    return v.is_number() ? std::optional(v.get<double>()) : std::nullopt;
}
// Stricter than real: a number stored as 2.0 or 2.5 is not an integer to the JSON library and
// gives no value, so a room count is never truncated.
std::optional<std::int64_t> whole(const json& v) {
    return v.is_number_integer() ? std::optional(v.get<std::int64_t>()) : std::nullopt;
}
// Null and non-strings collapse to an empty string, which maybe later skips, so a NULL column
// simply produces no element.
std::string text(const json& v) {
    return v.is_string() ? v.get<std::string>() : std::string();
}
// The contains test has to come first: l is const, and operator[] on a const JSON object must not
// be asked for a key that is absent. A value that is not a string reads as empty, the same as a
// missing one.
std::string attribute(const Listing& l, const char* key) {
    return l.attributes.is_object() && l.attributes.contains(key) ? text(l.attributes[key]) : "";
}
// The type is tested before the value is read, because value(key, false) throws when the key holds
// something that is not a boolean. An attribute holding "yes" or 1 therefore counts as false.
bool flag(const Listing& l, const char* key) {
    return l.attributes.is_object() && l.attributes.value(key, json(false)).is_boolean() &&
           l.attributes.value(key, false);
}

// Decides two things: whether Avito gets a house ObjectType, and whether check_listing asks for
// the area of the plot. A type added here also needs an entry in avito_ad's house_kinds, or its
// ObjectType comes out empty.
bool is_house(std::string_view type) {
    return type == "House" || type == "HousePartial" || type == "Townhouse" || type == "Cottage";
}
// Used for the floor checks alone. Room-count rules test for "Apartment" directly, so a "Room"
// must state its floor but not a number of rooms.
bool is_flat(std::string_view type) {
    return type == "Apartment" || type == "Room";
}
bool is_rent(const Listing& l) {
    return l.deal_type == "Rent";
}
// Meaningful for rent listings only; the writers consult it after is_rent or within a rent branch.
// Any period other than "Daily", a missing one included, is treated as long-term or monthly.
bool daily(const Listing& l) {
    return attribute(l, "rentPeriod") == "Daily";
}

// Characters, not bytes: the platforms count what the reader sees.
std::size_t length_of(std::string_view utf8) {
    std::size_t n = 0;
    // In UTF-8 each byte after the first of a character has the form 10xxxxxx, so counting the
    // bytes of any other form counts code points: "Дом" is 6 bytes and gives 3.
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

// The ten digits after +7 of a Russian number.
std::string national_number(std::string_view phone) {
    std::string digits;
    for (char c : phone)
        if (c >= '0' && c <= '9') digits += c;
    // Eleven digits with a leading 7 or 8 lose that digit: "8 (900) 000-00-00" gives "9000000000".
    // Ten digits stay as they are, and so does any other length, which is why check_listing tests
    // the result for exactly 10.
    if (digits.size() == 11 && (digits[0] == '7' || digits[0] == '8')) digits.erase(0, 1);
    return digits;
}

std::string optional_number(const std::optional<double>& v) {
    return v ? xml_number(*v) : std::string();
}

// Coordinates to the centimetre: rounded like prices, a pin would land half a kilometre off.
std::string coordinate(const std::optional<double>& v) {
    // Infinity and NaN would be printed as words, so they are treated as a missing coordinate.
    if (!v || !std::isfinite(*v)) return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.7f", *v);
    // Seven decimals are printed and the trailing zeros cut: 55.75 goes from "55.7500000" to
    // "55.75". The loop stops at the decimal point at the latest, so zeros of the whole part
    // survive.
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    // A whole number is left with a bare point after the loop: 37 becomes "37." and then "37".
    if (text.back() == '.') text.pop_back();
    return text;
}

using Names = std::map<std::string_view, std::string_view>;

// Each platform's word for a kind of commercial property. A kind a platform's table lacks is
// left out of its feed, and the check says so instead of calling the listing ready.
const Names& commercial_names(std::string_view platform) {
    // The maps hold views, not strings, so keys and words must be literals or other text that
    // lives as long as the program.
    static const Names avito = {{"AutoRepair", "Автосервис"},
                                {"FreePurpose", "Помещение свободного назначения"},
                                {"Hotel", "Гостиница"},
                                {"Land", "Промназначения"},
                                {"Manufacturing", "Производственное помещение"},
                                {"Office", "Офисное помещение"},
                                {"PublicCatering", "Помещение общественного питания"},
                                {"Retail", "Торговое помещение"},
                                {"Warehouse", "Складское помещение"}};
    // Two kinds may share a word: FreePurpose and PublicCatering are both written as
    // freeAppointmentObject. AutoRepair and Hotel have no entry, so unnamed_kind is true for them
    // on this platform.
    static const Names cian = {
        {"Business", "business"},   {"FreePurpose", "freeAppointmentObject"},
        {"Land", "commercialLand"}, {"Manufacturing", "industry"},
        {"Office", "office"},       {"PublicCatering", "freeAppointmentObject"},
        {"Retail", "shoppingArea"}, {"Warehouse", "warehouse"}};
    static const Names yandex = {{"AutoRepair", "auto repair"},
                                 {"Business", "business"},
                                 {"FreePurpose", "free purpose"},
                                 {"Hotel", "hotel"},
                                 {"Land", "land"},
                                 {"Manufacturing", "manufacturing"},
                                 {"Office", "office"},
                                 {"PublicCatering", "public catering"},
                                 {"Retail", "retail"},
                                 {"Warehouse", "warehouse"}};
    if (platform == "avito") return avito;
    if (platform == "cian") return cian;
    // The fallback serves domclick, which reads the Yandex format, and also any unknown code. A
    // new platform with words of its own needs its branch above this line.
    return yandex;
}

// A commercial listing of a kind the platform has no word for.
bool unnamed_kind(std::string_view platform, const Listing& l) {
    // Shared by the avito and cian writers, which skip such a listing, and by check_listing, which
    // reports it, so both go by the same tables. A commercial listing with no commercialType at
    // all is not counted here and stays in the feed: for cian, "Hotel" gives true and an empty
    // kind gives false.
    if (l.property_type != "Commercial") return false;
    const std::string kind = attribute(l, "commercialType");
    return !kind.empty() && !commercial_names(platform).contains(kind);
}

std::string value_of(const std::map<std::string_view, std::string_view>& names,
                     std::string_view code) {
    // An unknown code gives an empty string, not an error. Callers either pass the result to
    // maybe, which drops the element, or supply a default of their own.
    auto it = names.find(code);
    return it == names.end() ? std::string() : std::string(it->second);
}

// Writes the element only when there is something to say.
void maybe(XmlWriter& xml, std::string_view name, const std::string& value) {
    if (!value.empty()) xml.element(name, value);
}

// --- Авито: the Autoload format ---

void avito_ad(XmlWriter& xml, const Listing& l, const Agency& agency) {
    // The four house types share one category; what tells them apart is the ObjectType written
    // further down from house_kinds.
    static const std::map<std::string_view, std::string_view> categories = {
        {"Apartment", "Квартиры"},
        {"Room", "Комнаты"},
        {"House", "Дома, дачи, коттеджи"},
        {"HousePartial", "Дома, дачи, коттеджи"},
        {"Townhouse", "Дома, дачи, коттеджи"},
        {"Cottage", "Дома, дачи, коттеджи"},
        {"Land", "Земельные участки"},
        {"Commercial", "Коммерческая недвижимость"}};
    // Avito files land by its use: settlements, farming (garden partnerships too), industry.
    static const std::map<std::string_view, std::string_view> land_kinds = {
        {"IZHS", "Поселений (ИЖС)"},
        {"SNT", "Сельхозназначения (СНТ, ДНП)"},
        {"DNP", "Сельхозназначения (СНТ, ДНП)"},
        {"Farm", "Сельхозназначения (СНТ, ДНП)"},
        {"Commercial", "Промназначения"}};
    static const std::map<std::string_view, std::string_view> house_kinds = {
        {"House", "Дом"},
        {"HousePartial", "Часть дома"},
        {"Townhouse", "Таунхаус"},
        {"Cottage", "Коттедж"}};
    static const std::map<std::string_view, std::string_view> walls = {{"Brick", "Кирпичный"},
                                                                       {"Panel", "Панельный"},
                                                                       {"Monolith", "Монолитный"},
                                                                       {"Block", "Блочный"}};

    xml.open("Ad");
    xml.element("Id", std::to_string(l.id));
    // Commercial land is land to Avito.
    const bool commercial_land =
        l.property_type == "Commercial" && attribute(l, "commercialType") == "Land";
    // For commercial land the category is replaced here, while the ObjectType still comes from the
    // commercial table, where "Land" maps to "Промназначения". The two elements together describe
    // industrial land.
    xml.element("Category",
                commercial_land ? "Земельные участки" : value_of(categories, l.property_type));
    xml.element("OperationType", is_rent(l) ? "Сдам" : "Продам");
    maybe(xml, "Address", l.address);
    maybe(xml, "Latitude", coordinate(l.lat));
    maybe(xml, "Longitude", coordinate(l.lon));
    maybe(xml, "Title", l.title);
    maybe(xml, "Description", l.description);
    maybe(xml, "Price", optional_number(l.price));
    maybe(xml, "CompanyName", agency.name);
    maybe(xml, "ManagerName", l.manager_name);
    maybe(xml, "ContactPhone", l.phone);
    // LeaseType goes with rent only, as the sale of an object has no lease. MarketType below is
    // the reverse case and is written for apartments on sale only.
    if (is_rent(l)) xml.element("LeaseType", daily(l) ? "Посуточно" : "На длительный срок");
    // Rooms and MarketType concern whole apartments. The studio flag wins over a room count: an
    // object with isStudio set and rooms equal to 1 is written as "Студия".
    if (l.property_type == "Apartment") {
        xml.element("Rooms",
                    flag(l, "isStudio") ? "Студия" : (l.rooms ? std::to_string(*l.rooms) : ""));
        if (!is_rent(l)) {
            xml.element("MarketType", flag(l, "isNewBuilding") ? "Новостройка" : "Вторичка");
        }
    }
    if (is_house(l.property_type))
        xml.element("ObjectType", value_of(house_kinds, l.property_type));
    if (l.property_type == "Commercial") {
        xml.element("ObjectType",
                    value_of(commercial_names("avito"), attribute(l, "commercialType")));
    }
    // Plain land takes its kind from lotType. A missing or unlisted lotType falls back to the
    // settlement kind, so this element always has a value. Commercial land does not come here, as
    // its property_type is "Commercial".
    if (l.property_type == "Land") {
        const std::string kind = value_of(land_kinds, attribute(l, "lotType"));
        xml.element("ObjectType", kind.empty() ? "Поселений (ИЖС)" : kind);
    }
    maybe(xml, "Square", optional_number(l.total_area));
    maybe(xml, "LivingSpace", optional_number(l.living_area));
    maybe(xml, "KitchenSpace", optional_number(l.kitchen_area));
    maybe(xml, "LandArea", optional_number(l.land_area));
    if (l.floor) xml.element("Floor", std::to_string(*l.floor));
    if (l.floors_total) xml.element("Floors", std::to_string(*l.floors_total));
    maybe(xml, "HouseType", value_of(walls, attribute(l, "buildingType")));
    // Other values of propertyRights, an absent one included, match neither test and write no
    // element.
    if (attribute(l, "propertyRights") == "Owner") xml.element("PropertyRights", "Собственник");
    if (attribute(l, "propertyRights") == "Agent") xml.element("PropertyRights", "Посредник");
    if (!l.photos.empty()) {
        xml.open("Images");
        // Photos keep the order load_listings gave them, so the cover is the first image. The URL
        // goes into an attribute, not into the element's text.
        for (const auto& url : l.photos) xml.empty("Image", {{"url", url}});
        xml.close();
    }
    xml.close();
}

std::string avito(const std::vector<Listing>& listings, const Agency& agency) {
    XmlWriter xml;
    xml.open("Ads", {{"formatVersion", "3"}, {"target", "Avito.ru"}});
    for (const auto& l : listings) {
        // The only listings held back are those whose commercial kind has no Avito word; one with
        // no price or photos is still written.
        if (!unnamed_kind("avito", l)) avito_ad(xml, l, agency);
    }
    // The root element is still open when finish() is called. The move shows that the writer is
    // given up at this point and must not be used again.
    return std::move(xml).finish();
}

// --- ЦИАН: the feed of version 2 ---

std::string cian_category(const Listing& l) {
    static const std::map<std::string_view, std::string_view> kinds = {
        {"Apartment", "flat"},
        {"Room", "room"},
        {"House", "house"},
        {"HousePartial", "houseShare"},
        {"Townhouse", "townhouse"},
        {"Cottage", "cottage"},
        {"Land", "land"}};
    std::string kind = l.property_type == "Commercial"
                           ? value_of(commercial_names("cian"), attribute(l, "commercialType"))
                           : value_of(kinds, l.property_type);
    // Reached by a commercial listing without a kind, since kinds missing from the table were
    // skipped before this call. It also catches a property type the table above does not know.
    if (kind.empty()) kind = "freeAppointmentObject";
    // Daily rent has a category of its own for whole apartments only. A room let by the day falls
    // through and becomes "roomRent"; its daily period is then told by PaymentPeriod alone.
    if (is_rent(l) && l.property_type == "Apartment" && daily(l)) return "dailyFlatRent";
    // The category is the kind with the deal glued on: "office" on sale gives "officeSale",
    // "townhouse" for rent gives "townhouseRent".
    return kind + (is_rent(l) ? "Rent" : "Sale");
}

void cian_object(XmlWriter& xml, const Listing& l) {
    static const std::map<std::string_view, std::string_view> walls = {
        {"Brick", "brick"}, {"Panel", "panel"}, {"Monolith", "monolith"}, {"Block", "block"}};
    xml.open("object");
    xml.element("Category", cian_category(l));
    xml.element("ExternalId", std::to_string(l.id));
    maybe(xml, "Description", l.description);
    maybe(xml, "Address", l.address);
    // Both halves are needed, because half a pair marks no point; a listing with only a latitude
    // gets no Coordinates block.
    if (l.lat && l.lon) {
        xml.open("Coordinates");
        xml.element("Lat", coordinate(l.lat));
        xml.element("Lng", coordinate(l.lon));
        xml.close();
    }
    // The country code is written as a separate element, so Number must not repeat the leading 7
    // or 8; national_number takes it off. With no digits in the phone the whole block is left out.
    if (const std::string number = national_number(l.phone); !number.empty()) {
        xml.open("Phones");
        xml.open("PhoneSchema");
        xml.element("CountryCode", "+7");
        xml.element("Number", number);
        xml.close();
        xml.close();
    }
    if (l.property_type == "Apartment") {
        // ЦИАН writes a studio as 9 rooms.
        if (flag(l, "isStudio")) {
            xml.element("FlatRoomsCount", "9");
        } else if (l.rooms) {
            xml.element("FlatRoomsCount", std::to_string(*l.rooms));
        }
    }
    maybe(xml, "TotalArea", optional_number(l.total_area));
    maybe(xml, "LivingArea", optional_number(l.living_area));
    maybe(xml, "KitchenArea", optional_number(l.kitchen_area));
    if (l.floor) xml.element("FloorNumber", std::to_string(*l.floor));
    // The block is opened if either of its two fields has a source, so a building with a known
    // material but no floor count still gets one.
    if (l.floors_total || !attribute(l, "buildingType").empty()) {
        xml.open("Building");
        if (l.floors_total) xml.element("FloorsCount", std::to_string(*l.floors_total));
        maybe(xml, "MaterialType", value_of(walls, attribute(l, "buildingType")));
        xml.close();
    }
    if (l.land_area) {
        xml.open("Land");
        xml.element("Area", xml_number(*l.land_area));
        xml.element("AreaUnitType", "sotka");
        xml.close();
    }
    if (!l.photos.empty()) {
        xml.open("Photos");
        for (std::size_t i = 0; i < l.photos.size(); ++i) {
            xml.open("PhotoSchema");
            xml.element("FullUrl", l.photos[i]);
            // Exactly one photo is marked as the default, the first. This relies on load_listings
            // putting the cover at the front of the list.
            xml.element("IsDefault", i == 0 ? "true" : "false");
            xml.close();
        }
        xml.close();
    }
    xml.open("BargainTerms");
    maybe(xml, "Price", optional_number(l.price));
    xml.element("Currency", "rur");
    // PaymentPeriod belongs to rent and MortgageAllowed to sale, so exactly one of the two is
    // written for any listing.
    if (is_rent(l)) xml.element("PaymentPeriod", daily(l) ? "daily" : "monthly");
    if (!is_rent(l)) xml.element("MortgageAllowed", flag(l, "mortgage") ? "true" : "false");
    xml.close();
    xml.close();
}

std::string cian(const std::vector<Listing>& listings) {
    XmlWriter xml;
    xml.open("feed");
    xml.element("feed_version", "2");
    for (const auto& l : listings) {
        if (!unnamed_kind("cian", l)) cian_object(xml, l);
    }
    return std::move(xml).finish();
}

// --- Яндекс Недвижимость; ДомКлик reads the same format for resale and rent listings ---

void yandex_offer(XmlWriter& xml, const Listing& l, const Agency& agency) {
    static const std::map<std::string_view, std::string_view> categories = {
        {"Apartment", "квартира"}, {"Room", "комната"},
        {"House", "дом"},          {"HousePartial", "часть дома"},
        {"Townhouse", "таунхаус"}, {"Cottage", "коттедж"},
        {"Land", "участок"},       {"Commercial", "коммерческая"}};
    static const std::map<std::string_view, std::string_view> walls = {{"Brick", "кирпичный"},
                                                                       {"Panel", "панельный"},
                                                                       {"Monolith", "монолит"},
                                                                       {"Block", "блочный"}};
    const std::string id = std::to_string(l.id);
    xml.open("offer", {{"internal-id", id}});
    xml.element("type", is_rent(l) ? "аренда" : "продажа");
    // Everything that is not commercial, land included, is marked as residential. Commercial
    // listings get commercial-type instead.
    if (l.property_type != "Commercial") xml.element("property-type", "жилая");
    xml.element("category", value_of(categories, l.property_type));
    if (l.property_type == "Commercial") {
        maybe(xml, "commercial-type",
              value_of(commercial_names("yandex"), attribute(l, "commercialType")));
    }
    maybe(xml, "creation-date", l.created_at);
    maybe(xml, "last-update-date", l.updated_at);
    xml.open("location");
    xml.element("country", "Россия");
    maybe(xml, "region", l.region);
    maybe(xml, "locality-name", l.city);
    maybe(xml, "address", l.address);
    maybe(xml, "latitude", coordinate(l.lat));
    maybe(xml, "longitude", coordinate(l.lon));
    xml.close();
    // This block's category describes the seller, not the object, and is fixed because the feed is
    // published by an agency. The name is that of the manager in charge, while organization
    // carries the agency.
    xml.open("sales-agent");
    maybe(xml, "name", l.manager_name);
    maybe(xml, "phone", l.phone);
    xml.element("category", "агентство");
    maybe(xml, "organization", agency.name);
    xml.close();
    // Without a price the whole block is left out, so there is never a currency or period standing
    // alone.
    if (l.price) {
        xml.open("price");
        xml.element("value", xml_number(*l.price));
        xml.element("currency", "RUB");
        if (is_rent(l)) xml.element("period", daily(l) ? "день" : "месяц");
        xml.close();
    }
    // Writes one measured value with its unit as a nested block, or nothing when the value is
    // absent. It captures xml by reference, so each block lands at the current place in the open
    // offer.
    const auto area = [&](std::string_view name, const std::optional<double>& value,
                          std::string_view unit) {
        if (!value) return;
        xml.open(name);
        xml.element("value", xml_number(*value));
        xml.element("unit", unit);
        xml.close();
    };
    area("area", l.total_area, "кв. м");
    area("living-space", l.living_area, "кв. м");
    area("kitchen-space", l.kitchen_area, "кв. м");
    area("lot-area", l.land_area, "сотка");
    // A studio is written with its own element in place of a room count, so the two never appear
    // together. A room count on a commercial object is ignored.
    if (flag(l, "isStudio")) {
        xml.element("studio", "да");
    } else if (l.rooms && l.property_type != "Commercial") {
        xml.element("rooms", std::to_string(*l.rooms));
    }
    if (l.floor) xml.element("floor", std::to_string(*l.floor));
    if (l.floors_total) xml.element("floors-total", std::to_string(*l.floors_total));
    maybe(xml, "building-type", value_of(walls, attribute(l, "buildingType")));
    if (!is_rent(l)) xml.element("mortgage", flag(l, "mortgage") ? "да" : "нет");
    for (const auto& url : l.photos) xml.element("image", url);
    maybe(xml, "description", l.description);
    xml.close();
}

std::string yandex(const std::vector<Listing>& listings, const Agency& agency,
                   std::string_view generated_at) {
    XmlWriter xml;
    xml.open("realty-feed", {{"xmlns", "http://webmaster.yandex.ru/schemas/feed/realty/2010-06"}});
    xml.element("generation-date", generated_at);
    // Listings are written in the order given, with no filter on the commercial kind.
    for (const auto& l : listings) yandex_offer(xml, l, agency);
    return std::move(xml).finish();
}

}  // namespace

std::vector<Listing> load_listings(Connection& db, std::string_view platform,
                                   std::string_view files_origin) {
    const SqlParams params{std::string(platform)};
    // Both queries below append this same text, so the photos fetched belong to the very objects
    // that are listed. The platform code is bound as a parameter and never joined into the SQL;
    // each query holds one placeholder for it.
    const std::string selected = std::string(kInFeed) + " AND p.platform_code = ?";
    std::map<std::int64_t, std::vector<std::string>> photos;
    // One query fetches the photos of all listings, which spares a query per object. Within an
    // object the cover comes first, then sort_order, with the id settling ties so that the order
    // is the same on each run. push_back keeps that order.
    for (const auto& row :
         db.rows("SELECT f.object_id, f.path FROM object_photos f WHERE f.object_id IN (SELECT "
                 "o.id" +
                     selected + ") ORDER BY f.object_id, f.is_cover DESC, f.sort_order, f.id",
                 params)) {
        // The origin is expected without a trailing slash, as one is added here: a path
        // "photos/a.jpg" ends up under origin + "/files/photos/a.jpg".
        photos[row["object_id"].get<std::int64_t>()].push_back(
            std::string(files_origin) + "/files/" + row["path"].get<std::string>());
    }
    std::vector<Listing> listings;
    // The phone is the assigned manager's; when that is NULL, or no manager is assigned, COALESCE
    // takes the agency's contact phone. The manager's name has no such fallback and stays empty.
    for (const auto& row : db.rows(
             "SELECT o.id, o.title, o.property_type, o.deal_type, o.price, o.total_area, o.rooms, "
             "o.floor, o.floors_total, o.description, o.address, o.lat, o.lon, o.address_parts, "
             "o.attributes, o.created_at, o.updated_at, (SELECT display_name FROM users WHERE id "
             "= o.assigned_manager_id) AS manager_name, COALESCE((SELECT phone FROM users WHERE "
             "id = o.assigned_manager_id), (SELECT contact_phone FROM agency WHERE id = 1)) AS "
             "phone" +
                 selected + " ORDER BY o.id",
             params)) {
        Listing l;
        l.id = row["id"].get<std::int64_t>();
        l.title = text(row["title"]);
        l.property_type = text(row["property_type"]);
        l.deal_type = text(row["deal_type"]);
        l.price = real(row["price"]);
        l.total_area = real(row["total_area"]);
        l.rooms = whole(row["rooms"]);
        l.floor = whole(row["floor"]);
        l.floors_total = whole(row["floors_total"]);
        l.description = text(row["description"]);
        l.address = text(row["address"]);
        l.lat = real(row["lat"]);
        l.lon = real(row["lon"]);
        // The type is checked first because value() throws on anything but an object. A missing
        // key yields null, which text turns into an empty string.
        if (row["address_parts"].is_object()) {
            l.region = text(row["address_parts"].value("region", json()));
            l.city = text(row["address_parts"].value("city", json()));
        }
        // Replaces a missing or malformed column with an empty object. The three value() calls
        // below need an object and would throw on null.
        l.attributes = row["attributes"].is_object() ? row["attributes"] : json::object();
        l.living_area = real(l.attributes.value("livingArea", json()));
        l.kitchen_area = real(l.attributes.value("kitchenArea", json()));
        l.land_area = real(l.attributes.value("landArea", json()));
        l.created_at = text(row["created_at"]);
        l.updated_at = text(row["updated_at"]);
        l.manager_name = text(row["manager_name"]);
        l.phone = text(row["phone"]);
        // The list is moved out of the map, not copied, which counts on each object id coming up
        // once: a second row with the same id would find its photos gone. An object without photos
        // has no map entry and keeps an empty list.
        if (auto it = photos.find(l.id); it != photos.end()) l.photos = std::move(it->second);
        listings.push_back(std::move(l));
    }
    return listings;
}

Agency load_agency(Connection& db) {
    auto row = db.row("SELECT name, contact_phone FROM agency WHERE id = 1");
    // With no agency row both strings are empty, and the writers then leave out the elements that
    // carry the name.
    if (!row) return {};
    return {text((*row)["name"]), text((*row)["contact_phone"])};
}

// Not all formats use all arguments: cian takes neither the agency nor the time, and avito takes
// no time. Codes are compared exactly, so "Avito" with a capital would give an empty document.
std::string feed_document(std::string_view platform, const std::vector<Listing>& listings,
                          const Agency& agency, std::string_view generated_at) {
    if (platform == "avito") return avito(listings, agency);
    if (platform == "cian") return cian(listings);
    if (platform == "yandex" || platform == "domclick") {
        return yandex(listings, agency, generated_at);
    }
    return {};
}

// Gathers all problems instead of stopping at the first, so the screen can show the full list at
// once. An empty result means that none of these checks failed.
std::vector<FeedProblem> check_listing(std::string_view platform, const Listing& l) {
    std::vector<FeedProblem> problems;
    const auto problem = [&](std::string field, std::string message) {
        problems.push_back({std::move(field), std::move(message)});
    };
    if (unnamed_kind(platform, l)) {
        problem("Тип объекта", "тип «" +
                                   std::string(codes::label_of(codes::commercial_labels,
                                                               attribute(l, "commercialType"))) +
                                   "» не выгружается в этот фид");
    }
    if (l.photos.empty()) problem("Фото", "нет ни одной фотографии");
    // A price of zero counts as missing here, although the writers would still put it in the feed.
    if (!l.price || *l.price <= 0) problem("Цена", "не указана цена");
    if (l.address.empty()) problem("Адрес", "не указан адрес");
    // The branches exclude each other, so a description yields one problem at most. Exactly 50
    // characters pass and 49 do not; for avito 7500 pass and 7501 do not. Lengths are in
    // characters, so Cyrillic text is not counted double.
    if (l.description.empty()) {
        problem("Описание", "нет описания");
    } else if (length_of(l.description) < kMinDescriptionLength) {
        problem("Описание",
                "описание короче " + std::to_string(kMinDescriptionLength) + " символов");
    } else if (platform == "avito" && length_of(l.description) > 7500) {
        problem("Описание", "описание длиннее 7500 символов");
    }
    // Land is measured by its plot, which the next check covers. A commercial object needs a total
    // area even when its kind is land.
    const bool needs_area = l.property_type != "Land";
    if (needs_area && (!l.total_area || *l.total_area <= 0)) {
        problem("Площадь", "не указана общая площадь");
    }
    // Houses need both figures, the total area above and the plot here, so a house with neither
    // gets two problems.
    if ((l.property_type == "Land" || is_house(l.property_type)) &&
        (!l.land_area || *l.land_area <= 0)) {
        problem("Площадь участка", "не указана площадь участка");
    }
    // The studio flag stands in for a room count, matching the writers, which print a studio
    // without looking at rooms.
    if (l.property_type == "Apartment" && !flag(l, "isStudio") && !l.rooms) {
        problem("Комнат", "не указано число комнат");
    }
    if (is_flat(l.property_type)) {
        if (!l.floor) problem("Этаж", "не указан этаж");
        if (!l.floors_total) problem("Этажность", "не указано число этажей в доме");
        // The comparison needs both numbers; a missing one has already been reported above. Floor
        // 5 of 5 passes, 6 of 5 does not.
        if (l.floor && l.floors_total && *l.floor > *l.floors_total) {
            problem("Этаж", "этаж больше числа этажей в доме");
        }
    }
    // Repeats the conversion cian_object does, so what is tested is the number that would be
    // written. "+7 900 000-00-00" leaves 10 digits and passes, while a short office extension does
    // not. The phone tested may be the agency's, if load_listings fell back to it.
    if (platform == "cian" && national_number(l.phone).size() != 10) {
        problem("Телефон", "нет телефона для связи в формате +7");
    }
    // Asked only of the two codes served by the Yandex writer. For the others, missing coordinates
    // raise no problem.
    if ((platform == "yandex" || platform == "domclick") && (!l.lat || !l.lon)) {
        problem("Координаты", "не указаны координаты — объект не попадёт на карту");
    }
    return problems;
}

}  // namespace tvrl::demo
