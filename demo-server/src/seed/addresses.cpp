/*
 * Generates a fixed list of address suggestions by crossing street tables with house numbers,
 * first for the city and then for the settlements around it. Each combination goes through make(),
 * which writes the JSON suggestion and the folded words used for matching, with coordinates
 * computed from the house number. One running number over both loops gives each address its
 * identifier. The list is built on first use and then shared read-only by callers.
 */
#include "addresses.hpp"

#include <cstdio>

#include "text.hpp"

namespace tvrl::demo::seed {
namespace {

// The offsets are multiplied by the whole house number, so they are tiny fractions of a degree: a
// dlat of 0.00055 moves house 148 about 0.08 degrees from the start.
struct Street {
    const char* name;
    const char* postal_code;
    double lat, lon;    // where house 1 stands
    double dlat, dlon;  // the street's direction, per house number
};

// Streets of Krasnodar, each with a plausible starting point and direction.
constexpr Street kCityStreets[] = {
    {"ул. Красная", "350000", 45.0160, 38.9700, 0.00055, 0.00002},
    {"ул. Северная", "350020", 45.0410, 38.9590, -0.00003, 0.00060},
    {"ул. Ставропольская", "350040", 45.0180, 38.9950, -0.00020, 0.00045},
    {"ул. Тургенева", "350049", 45.0380, 38.9480, 0.00050, 0.00001},
    {"ул. Московская", "350072", 45.0680, 38.9810, 0.00040, 0.00010},
    {"ул. Калинина", "350004", 45.0440, 38.9350, 0.00008, 0.00048},
    {"ул. Рашпилевская", "350000", 45.0150, 38.9740, 0.00052, 0.00002},
    {"ул. Садовая", "350059", 45.0580, 38.9900, 0.00002, 0.00050},
    {"ул. Уральская", "350080", 45.0370, 39.0350, -0.00004, 0.00070},
    {"ул. Зиповская", "350010", 45.0560, 39.0150, 0.00030, 0.00012},
    {"ул. Кубанская Набережная", "350063", 45.0150, 38.9600, 0.00012, 0.00040},
    {"ул. Будённого", "350000", 45.0190, 38.9820, 0.00050, 0.00003},
    {"ул. Дзержинского", "350051", 45.0650, 38.9600, 0.00060, 0.00005},
    {"ул. Российская", "350059", 45.0720, 39.0010, 0.00010, 0.00055},
    {"ул. Героя Яцкова", "350901", 45.0980, 38.9930, 0.00004, 0.00030},
    {"ул. Гидростроителей", "350080", 45.0300, 39.0410, 0.00028, 0.00020},
    {"ул. Ленина", "350063", 45.0200, 38.9630, 0.00045, 0.00004},
    {"ул. Мира", "350063", 45.0250, 38.9660, 0.00040, 0.00004},
    {"ул. Гоголя", "350000", 45.0230, 38.9720, 0.00038, 0.00003},
    {"ул. Коммунаров", "350000", 45.0210, 38.9770, 0.00050, 0.00002},
    {"ул. Октябрьская", "350000", 45.0170, 38.9800, 0.00055, 0.00002},
    {"ул. Кирова", "350000", 45.0190, 38.9870, 0.00048, 0.00002},
    {"ул. Ёлочная", "350089", 45.0480, 39.0480, 0.00010, 0.00025},
    {"ул. Восточно-Кругликовская", "350072", 45.0530, 39.0300, 0.00035, 0.00020},
    {"ул. 40-летия Победы", "350042", 45.0560, 39.0220, 0.00035, 0.00025},
    {"ул. Старокубанская", "350058", 45.0200, 39.0050, 0.00040, 0.00015},
    {"ул. Селезнёва", "350059", 45.0330, 39.0140, 0.00030, 0.00035},
    {"ул. Ставропольская Малая", "350040", 45.0210, 38.9990, -0.00015, 0.00035},
    {"пр-кт Чекистов", "350087", 45.0520, 39.0250, 0.00015, 0.00040},
    {"пр-кт Константина Образцова", "350032", 45.0390, 39.1180, 0.00020, 0.00010},
    {"бул. Платановый", "350005", 45.0490, 38.9300, 0.00025, 0.00010},
    {"пер. Гаражный", "350020", 45.0370, 38.9640, 0.00010, 0.00010},
};

// Written as text because it goes into the address as it stands, but build() also parses it with
// std::stod, which throws on a string that does not begin with a number.
constexpr const char* kHouses[] = {"1",  "3",  "7",  "12", "15",  "24",  "33",
                                   "48", "56", "72", "87", "104", "120", "148"};

// One point for the whole settlement; build() spreads its streets and houses around it, since the
// same street names serve every settlement.
struct Settlement {
    const char* name;
    const char* postal_code;
    double lat, lon;
};

constexpr Settlement kSettlements[] = {
    {"пос. Знаменский", "350916", 45.0560, 39.1590},
    {"ст. Елизаветинская", "350912", 45.0490, 38.8040},
    {"пос. Индустриальный", "350080", 45.1160, 39.0830},
    {"х. Ленина", "350913", 45.0490, 39.1990},
    {"пос. Белозёрный", "350915", 45.0610, 39.1100},
    {"ст. Старокорсунская", "350919", 45.0450, 39.3070},
};
constexpr const char* kSettlementStreets[] = {"ул. Садовая", "ул. Школьная", "ул. Центральная",
                                              "ул. Молодёжная"};
constexpr const char* kSettlementHouses[] = {"2", "5", "9", "14", "21", "30"};

// Pads with zeros on the left and keeps the leading digits when the number is longer: hex(5, 4)
// gives "0005" and hex(0x12345, 4) gives "1234". The buffer fits the 16 digits of a 64-bit value
// plus the terminator, so digits must not exceed 16.
std::string hex(std::uint64_t n, int digits) {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%0*llx", digits, static_cast<unsigned long long>(n));
    return std::string(buffer).substr(0, static_cast<std::size_t>(digits));
}

// A FIAS-shaped identifier, the same for the same address on every start.
std::string fias_id(std::uint64_t n) {
    // Unsigned multiplication wraps modulo 2^64, so the result depends on n alone. The groups are
    // 8-4-4-4-12 digits long, with a fixed 4 and a where a UUID keeps its version and variant.
    const std::uint64_t a = n * 0x9E3779B97F4A7C15ULL, b = (n + 7) * 0xC2B2AE3D27D4EB4FULL;
    return hex(a >> 32, 8) + "-" + hex(a >> 16, 4) + "-4" + hex(a, 3) + "-a" + hex(b >> 40, 3) +
           "-" + hex(b, 12);
}

// Rounds to six decimals. The cast cuts toward zero, so the half is added away from zero:
// -1.2345678 becomes -1234568.3, then -1234568, then -1.234568; adding +0.5 would give -1.234567.
double rounded(double v) {
    return static_cast<double>(static_cast<long long>(v * 1e6 + (v < 0 ? -0.5 : 0.5))) / 1e6;
}

// One of city and settlement must hold a string and the other null; with both null, reading the
// settlement as a string throws.
KnownAddress make(std::uint64_t n, const json& city, const json& settlement, std::string street,
                  std::string house, const char* postal_code, double lat, double lon,
                  std::string kladr) {
    // A city stands alone in the text, while a settlement is preceded by its region: "г.
    // Краснодар, ул. Красная, д. 3" but "Краснодарский край, пос. Знаменский, ул. Садовая, д. 2".
    const std::string place = city.is_string()
                                  ? city.get<std::string>()
                                  : "Краснодарский край, " + settlement.get<std::string>();
    const std::string street_line = street + ", д. " + house;
    const std::string value = place + ", " + street_line;
    json s = {{"value", value},
              {"fiasId", fias_id(n)},
              {"lat", rounded(lat)},
              {"lon", rounded(lon)},
              {"postalCode", postal_code},
              {"region", "Краснодарский край"},
              {"area", nullptr},
              {"city", city},
              {"settlement", settlement},
              {"street", street},
              {"house", house},
              {"block", nullptr},
              {"flat", nullptr},
              {"kladrId", std::move(kladr)},
              {"fiasLevel", "8"},
              {"qcGeo", "0"}};
    return {std::move(s), folded_words(street_line), folded_words(place)};
}

// Gives 32 × 14 = 448 city addresses and 6 × 4 × 6 = 144 settlement addresses, 592 in all. Since n
// runs through both loops and feeds fias_id, a street or house added anywhere but at the very end
// changes the identifiers of the addresses after it.
std::vector<KnownAddress> build() {
    std::vector<KnownAddress> list;
    std::uint64_t n = 0;
    int street_no = 0;
    for (const auto& street : kCityStreets) {
        ++street_no;
        for (const char* house : kHouses) {
            // House 12 on "ул. Красная" gets latitude 45.0160 + 12 × 0.00055 = 45.0226 and
            // longitude 38.9700 + 12 × 0.00002 = 38.97024.
            const double k = std::stod(house);
            list.push_back(make(++n, "г. Краснодар", nullptr, street.name, house,
                                street.postal_code, street.lat + street.dlat * k,
                                street.lon + street.dlon * k,
                                "23000001000" + hex(static_cast<std::uint64_t>(street_no), 4)));
        }
    }
    int settlement_no = 0;
    for (const auto& place : kSettlements) {
        ++settlement_no;
        int street_in = 0;
        for (const char* street : kSettlementStreets) {
            ++street_in;
            for (const char* house : kSettlementHouses) {
                const double k = std::stod(house);
                // Streets lie side by side in latitude and houses run along longitude: house 5 on
                // the second street of "пос. Знаменский" stands at 45.0560 + 0.0008 = 45.0568 and
                // 39.1590 + 0.0006 = 39.1596.
                list.push_back(make(++n, nullptr, place.name, street, house, place.postal_code,
                                    place.lat + 0.0004 * street_in, place.lon + 0.00012 * k,
                                    "2300000100" + std::to_string(settlement_no) +
                                        hex(static_cast<std::uint64_t>(street_in), 4)));
            }
        }
    }
    return list;
}

}  // namespace

// The static local is initialised once, even with several threads calling at the same time, and
// the reference stays valid until the program exits.
const std::vector<KnownAddress>& krasnodar_addresses() {
    static const std::vector<KnownAddress> list = build();
    return list;
}

}  // namespace tvrl::demo::seed
