// Address suggestions from the local list.
#include <gtest/gtest.h>

#include <string>

#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

class Geo : public SharedServerTest {
  protected:
    json suggest(const std::string& encoded_query) {
        auto r = api.get("/api/v1/geo/suggest?q=" + encoded_query, token("manager@tvrl-demo.ru"));
        EXPECT_EQ(r.status, 200) << r.raw;
        EXPECT_TRUE(r.body.is_array()) << r.raw;
        return r.body;
    }
};

const char* const kFields[] = {"value", "fiasId",  "lat",        "lon",    "postalCode", "region",
                               "area",  "city",    "settlement", "street", "house",      "block",
                               "flat",  "kladrId", "fiasLevel",  "qcGeo"};

TEST_F(Geo, EveryTypedWordBeginsAWordOfTheAddress) {
    // "красн 12": ул. Красная, houses 12, 120…
    const json found = suggest("%D0%BA%D1%80%D0%B0%D1%81%D0%BD%2012");
    ASSERT_FALSE(found.empty());
    EXPECT_LE(found.size(), 10u);
    for (const auto& s : found) {
        // "красн" also begins Краснодар: other streets' houses 12… follow those of ул. Красная.
        EXPECT_TRUE(s["house"].get<std::string>().starts_with("12")) << s.dump();
        for (const char* field : kFields) EXPECT_TRUE(s.contains(field)) << field;
        EXPECT_EQ(s["region"], "Краснодарский край");
        EXPECT_EQ(s["city"], "г. Краснодар");
        EXPECT_TRUE(s["lat"].is_number() && s["lon"].is_number());
        EXPECT_EQ(s["postalCode"].get<std::string>().size(), 6u);
    }
    // The street's house typed in full comes first, then the houses it begins.
    ASSERT_GE(found.size(), 3u);
    EXPECT_EQ(found[0]["value"], "г. Краснодар, ул. Красная, д. 12");
    EXPECT_EQ(found[1]["value"], "г. Краснодар, ул. Красная, д. 120");
    EXPECT_NE(found[2]["street"], "ул. Красная");
}

// A flat typed after a known house comes back as that house with the flat and the house's
// coordinates, as a real address service answers a corrected "кв. 95" → "кв. 96".
TEST_F(Geo, AFlatAfterAKnownHouseKeepsTheHousesPlace) {
    const json house = suggest("%D0%BA%D1%80%D0%B0%D1%81%D0%BD%D0%B0%D1%8F%2012");  // красная 12
    ASSERT_FALSE(house.empty());
    // "красная 12 кв. 96", "красная 12, кв 96", "красная 12 квартира 96"
    for (const char* flat :
         {"%D0%BA%D1%80%D0%B0%D1%81%D0%BD%D0%B0%D1%8F%2012%20%D0%BA%D0%B2.%2096",
          "%D0%BA%D1%80%D0%B0%D1%81%D0%BD%D0%B0%D1%8F%2012%2C%20%D0%BA%D0%B2%2096",
          "%D0%BA%D1%80%D0%B0%D1%81%D0%BD%D0%B0%D1%8F%2012%20%D0%BA%D0%B2%D0%B0%"
          "D1%80%D1%82%D0%B8%D1%80%D0%B0%2096"}) {
        const json found = suggest(flat);
        ASSERT_EQ(found.size(), house.size()) << flat;
        const json& first = found[0];
        EXPECT_EQ(first["value"], "г. Краснодар, ул. Красная, д. 12, кв. 96");
        EXPECT_EQ(first["flat"], "96");
        EXPECT_EQ(first["fiasLevel"], "9");
        for (const char* same : {"lat", "lon", "house", "street", "postalCode", "fiasId"}) {
            EXPECT_EQ(first[same], house[0][same]) << same;
        }
    }
}

TEST_F(Geo, CaseAndYoDoNotMatter) {
    const json lower = suggest("%D0%B5%D0%BB%D0%BE%D1%87%D0%BD");  // елочн
    const json upper = suggest("%D0%81%D0%9B%D0%9E%D0%A7%D0%9D");  // ЁЛОЧН
    ASSERT_FALSE(lower.empty());
    EXPECT_EQ(lower, upper);
    for (const auto& s : lower) EXPECT_EQ(s["street"], "ул. Ёлочная");
}

TEST_F(Geo, SettlementsComeWithoutACity) {
    // "знаменский садовая"
    const json found = suggest(
        "%D0%B7%D0%BD%D0%B0%D0%BC%D0%B5%D0%BD%D1%81%D0%BA%D0%B8%D0%B9%20%D1%81%D0%B0%D0%B4%D0%BE%"
        "D0%B2");
    ASSERT_FALSE(found.empty());
    for (const auto& s : found) {
        EXPECT_EQ(s["city"], nullptr);
        EXPECT_EQ(s["settlement"], "пос. Знаменский");
    }
}

TEST_F(Geo, AtMostTenAndNothingForNoMatch) {
    EXPECT_EQ(suggest("%D1%83%D0%BB").size(), 10u);  // ул
    EXPECT_TRUE(suggest("zzzz").empty());
    EXPECT_TRUE(suggest("").empty());
    EXPECT_EQ(api.get("/api/v1/geo/suggest?q=ул").status, 401);
}

}  // namespace
