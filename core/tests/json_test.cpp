/*
 * Checks three ways of reading JSON text: into a tree, as validated text kept verbatim, and as a
 * few chosen top-level members. The small generators build documents of exact depth or width, and
 * the tests share them so that the readers are held to the same nesting limit. Depth 512 is
 * accepted and 513 refused, for arrays and objects alike.
 */
#include <gtest/gtest.h>

#include "api/json.hpp"

using tvrl::api::Json;
using tvrl::api::JsonText;
using tvrl::api::object_members;
using tvrl::api::parse_json;

namespace {

std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// {"a":{"a":…{}}}, `depth` objects deep.
std::string nested_objects(std::size_t depth) {
    // Counting starts at 1 because the innermost {} is itself one level: depth 3 gives
    // {"a":{"a":{}}}. The depth must be at least 1, since depth - 1 would wrap around for 0.
    std::string text;
    for (std::size_t i = 1; i < depth; ++i) text += "{\"a\":";
    return text + "{}" + std::string(depth - 1, '}');
}

// [{},{},…]: deep only for a reader that forgets to leave an object.
std::string empty_objects(std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "{}" : ",{}";
    return text + "]";
}

// An empty string can mark a refusal because the dump of a parsed value is never empty.
struct TreeCase {
    std::string text;
    std::string dumped;  // empty: unparsable
};
void PrintTo(const TreeCase& c, std::ostream* out) {
    *out << c.text.substr(0, 60);
}

class Trees : public testing::TestWithParam<TreeCase> {};

TEST_P(Trees, KeepOrderAndRefuseWhatIsNoJson) {
    const Json value = parse_json(GetParam().text);
    if (GetParam().dumped.empty()) {
        EXPECT_TRUE(value.is_discarded());
    } else {
        EXPECT_EQ(value.dump(), GetParam().dumped);
    }
}

// The 600 empty objects are only two levels deep. They would pass 512 only if the depth counter
// were not lowered when an object closes.
INSTANTIATE_TEST_SUITE_P(
    Table, Trees,
    testing::Values(TreeCase{R"({"b":1,"a":{"z":[],"y":null}})",
                             R"({"b":1,"a":{"z":[],"y":null}})"},
                    // A repeated key keeps its first place and its last value, as in the page.
                    TreeCase{R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
                    TreeCase{R"(["x",1.5,-2,true])", R"(["x",1.5,-2,true])"},
                    TreeCase{nested(512), nested(512)}, TreeCase{nested(513), ""},
                    TreeCase{nested_objects(512), nested_objects(512)},
                    TreeCase{nested_objects(513), ""},
                    TreeCase{empty_objects(600), empty_objects(600)}, TreeCase{"{\"a\":1", ""},
                    TreeCase{"1 2", ""}, TreeCase{"", ""}));

// A key placed after many others is found through the index, so a repeat late in a big object
// still lands in its first place.
TEST(Trees, ABigObjectKeepsEveryKeyInOrder) {
    constexpr int kKeys = 50000;
    std::string text = "{";
    for (int i = 0; i < kKeys; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // The loop leaves a trailing comma, which this last member uses up. It repeats k7, so the
    // object still has 50000 members, and position 7 holds -7.
    text += "\"k7\":-7}";
    const Json value = parse_json(text);
    ASSERT_TRUE(value.is_object());
    ASSERT_EQ(value.size(), static_cast<std::size_t>(kKeys));
    int i = 0;
    for (const auto& [key, member] : value.items()) {
        ASSERT_EQ(key, "k" + std::to_string(i));
        ASSERT_EQ(member, i == 7 ? -7 : i);
        ++i;
    }
}

// Accepted text keeps its spacing and line breaks, and only a leading byte order mark is dropped.
// Blank input, trailing characters, invalid UTF-8 and excess depth are refused. Text made from a
// Json value is compact and leaves non-ASCII letters unescaped.
TEST(JsonText, KeepsTheServersOwnTextOrRefusesIt) {
    const std::string written = "{\"b\" : 1,\n \"a\":[true, null]}";
    EXPECT_EQ(JsonText::checked(written)->text(), written);
    EXPECT_EQ(JsonText::checked("\xEF\xBB\xBF[1]")->text(), "[1]");
    ASSERT_TRUE(JsonText::checked(empty_objects(600)));
    EXPECT_TRUE(JsonText::checked(nested_objects(512)));
    for (const std::string& bad :
         {std::string(), std::string(" \n "), std::string("plain text"), nested(513),
          nested_objects(513), std::string("{\"a\":1}x"), std::string("\"a\xFF\"")}) {
        EXPECT_FALSE(JsonText::checked(bad)) << bad.substr(0, 40);
    }
    EXPECT_EQ(JsonText().text(), "null");
    EXPECT_EQ(JsonText(Json{{"z", 1}, {"a", "я"}}).text(), R"({"z":1,"a":"я"})");
}

// The title inside "skip" is ignored because it is not at the top level. The repeated top-level
// title yields one entry with the last value, hence three members.
TEST(ObjectMembers, ReadOnlyTheWantedTopLevelMembers) {
    const auto members = object_members(
        R"({"detail":{"deep":[1,2]},"skip":{"title":"no"},"title":"t","title":"last","n":2})",
        {"detail", "title", "n"});
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 3u);
    EXPECT_EQ((*members)[0].first, "detail");
    EXPECT_EQ((*members)[0].second, Json::object());  // a container comes back empty
    EXPECT_EQ((*members)[1].second, "last");
    EXPECT_EQ((*members)[2].second, 2);
    // The reader must get past 600 closed objects and still recognise the title after them as
    // top-level.
    const auto after_objects =
        object_members(R"({"items":)" + empty_objects(600) + R"(,"title":"t"})", {"title"});
    ASSERT_TRUE(after_objects);
    EXPECT_EQ(*after_objects, (std::vector<std::pair<std::string, Json>>{{"title", "t"}}));
    // A document that is not an object gives no result at all, and neither does a broken one. The
    // last case fails on depth even though the deep member was not asked for.
    for (const std::string& none : {std::string("[1]"), std::string("\"x\""),
                                    std::string("{\"title\":"), "{\"a\":" + nested(600) + "}"}) {
        EXPECT_FALSE(object_members(none, {"title"})) << none.substr(0, 40);
    }
}

}  // namespace
