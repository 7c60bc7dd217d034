// Address suggestions from the local list of the sample region, in the shape of the address
// service the editor knows.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "endpoints.hpp"
#include "seed/addresses.hpp"
#include "text.hpp"

namespace tvrl::demo {
namespace {

constexpr std::size_t kMaxSuggestions = 10;

// Every typed word must begin a word of the address ("красн 12" finds "ул. Красная, д. 120").
// Words matching the street and house count most, in full more than by their beginning; a word
// found only in the place name ("красн" in Краснодар) counts for nothing.
int score(const seed::KnownAddress& address, const std::vector<std::string>& query) {
    int total = 0;
    for (const auto& typed : query) {
        int best = -1;
        for (const auto& word : address.street_words) {
            if (word == typed) {
                best = std::max(best, 3);
            } else if (word.starts_with(typed)) {
                best = std::max(best, 2);
            }
        }
        for (const auto& word : address.place_words) {
            if (word.starts_with(typed)) best = std::max(best, 0);
        }
        if (best < 0) return -1;
        total += best;
    }
    return total;
}

// A flat typed after the house ("…, д. 12, кв. 96"): taken out of the words to match, as an
// address service does, and given back on each house found.
std::optional<std::string> take_flat(std::vector<std::string>& words) {
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const bool marker = words[i] == "кв" || words[i] == "квартира";
        const std::string& number = words[i + 1];
        if (marker && !number.empty() &&
            number.find_first_not_of("0123456789") == std::string::npos && number.size() <= 5) {
            std::string flat = number;
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(i),
                        words.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            return flat;
        }
    }
    return std::nullopt;
}

// The house with the flat: the same place and coordinates, the flat's level.
json with_flat(json suggestion, const std::string& flat) {
    suggestion["value"] = suggestion["value"].get<std::string>() + ", кв. " + flat;
    suggestion["flat"] = flat;
    suggestion["fiasLevel"] = "9";
    return suggestion;
}

Answer suggest(Request& request) {
    auto query = folded_words(request.filter("q").value_or(""));
    const std::optional<std::string> flat = take_flat(query);
    json out = json::array();
    if (query.empty()) return out;
    std::vector<std::pair<int, const json*>> found;
    for (const auto& address : seed::krasnodar_addresses()) {
        const int points = score(address, query);
        if (points >= 0) found.emplace_back(points, &address.suggestion);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < found.size() && i < kMaxSuggestions; ++i) {
        out.push_back(flat ? with_flat(*found[i].second, *flat) : *found[i].second);
    }
    return out;
}

}  // namespace

void register_geo(Router& router) {
    router.get("/api/v1/geo/suggest", suggest);
}

}  // namespace tvrl::demo
