#pragma once

#include <string>
#include <vector>

#include "db.hpp"

namespace tvrl::demo::seed {

// One address of the local suggestion list: the suggestion as the address service gives it
// (value, fiasId, lat, lon, postalCode, region, area, city, settlement, street, house, block,
// flat, kladrId, fiasLevel, qcGeo) and the folded words of its value, for matching: those of the
// street and house, and those of the place (region, city or settlement).
struct KnownAddress {
    json suggestion;
    std::vector<std::string> street_words;
    std::vector<std::string> place_words;
};

// A few hundred addresses of Krasnodar and its settlements, built once from street lists and
// house numbers; the same list on every start.
const std::vector<KnownAddress>& krasnodar_addresses();

}  // namespace tvrl::demo::seed
