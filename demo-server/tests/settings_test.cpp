// Agency settings, maps, DaData and the agency's API keys, which really open the external API.
#include <gtest/gtest.h>

#include <string>

#include "access_table.hpp"
#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

// These tests share one server, so a setting changed by one is still changed for the next. Each
// therefore writes the values it checks, or reads the current ones first, and must not rely on the
// seeded state.
class Settings : public SharedServerTest {};

// The rows below have no placeholder to fill from a list, so they name no list path and no member
// field.
const Records kNone{"", ""};

// agency_settings.view: everyone with desktop access reads; .edit: owner and admin only.
const AccessCase kSettingsAccess[] = {
    read_row("ViewerReadsAgency", "viewer@tvrl-demo.ru", "/api/v1/settings/agency", kNone, 200),
    write_row("ViewerSavesNotMaps", "viewer@tvrl-demo.ru", "PUT", "/api/v1/settings/maps", kNone,
              {{"key", nullptr}, {"yandexEnabled", false}, {"openFreeEnabled", true}}, 403),
    write_row("ViewerIssuesNoKey", "viewer@tvrl-demo.ru", "POST", "/api/v1/settings/api-keys",
              kNone, {{"description", "чужой"}}, 403),
    write_row("ManagerSavesNotDadata", "manager@tvrl-demo.ru", "PUT", "/api/v1/settings/dadata",
              kNone, {{"key", "x"}}, 403),
    write_row("AdminSavesDadata", "admin@tvrl-demo.ru", "PUT", "/api/v1/settings/dadata", kNone,
              {{"key", nullptr}}, 204),
};
INSTANTIATE_TEST_SUITE_P(Settings, AccessTable, ::testing::ValuesIn(kSettingsAccess),
                         access_case_name);

TEST_F(Settings, AgencyGoesBackWholeAndKeepsItsSubdomain) {
    const std::string t = token("owner@tvrl-demo.ru");
    json agency = api.get("/api/v1/settings/agency", t).body;
    ASSERT_TRUE(agency.contains("subdomain"));
    // The edits go into a copy; agency stays as it was read, to be compared with and put back at
    // the end.
    json sent = agency;
    // A foreign subdomain is ignored rather than refused: the save answers 200 and the old value
    // comes back.
    sent["subdomain"] = "someone-else";
    sent["kpp"] = "";  // a cleared field
    auto saved = api.send("PUT", "/api/v1/settings/agency", sent, t);
    ASSERT_EQ(saved.status, 200) << saved.raw;
    EXPECT_EQ(saved.body["subdomain"], agency["subdomain"]);
    EXPECT_TRUE(saved.body["kpp"].is_null());
    // Puts the agency back for the other tests, and shows that an answer of the GET is accepted
    // unchanged as a PUT body. The comparison after it covers the whole object, so a field lost on
    // the way would show.
    EXPECT_EQ(api.send("PUT", "/api/v1/settings/agency", agency, t).status, 200);
    EXPECT_EQ(api.get("/api/v1/settings/agency", t).body, agency);
}

struct FieldCase {
    const char* field;
    // JSON rather than a string, because the tax regime row sends a number.
    json value;
    const char* named;  // the label the refusal names
};

class AgencyRefusals : public SharedServerTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(AgencyRefusals, NameTheFaultyField) {
    const std::string t = token("owner@tvrl-demo.ru");
    // The body starts as the stored agency with one field replaced, so the refusal can only be
    // about that field.
    json body = api.get("/api/v1/settings/agency", t).body;
    body[GetParam().field] = GetParam().value;
    auto r = api.send("PUT", "/api/v1/settings/agency", body, t);
    expect_detail(r, 422);
    EXPECT_NE(r.body["detail"].get<std::string>().find(GetParam().named), std::string::npos)
        << r.raw;
}

// The two "inn" rows fail differently: 12345 has too few digits, while 23101234ab has a valid
// length of ten but ends in letters. The "kpp" row has ten digits where nine characters are
// expected, and the name is made only of spaces.
INSTANTIATE_TEST_SUITE_P(Settings, AgencyRefusals,
                         ::testing::Values(FieldCase{"name", "  ", "Название"},
                                           FieldCase{"inn", "12345", "ИНН"},
                                           FieldCase{"inn", "23101234ab", "ИНН"},
                                           FieldCase{"ogrn", "123", "ОГРН"},
                                           FieldCase{"kpp", "2310010011", "КПП"},
                                           FieldCase{"contactEmail", "info@", "Контактный email"},
                                           FieldCase{"accentColorOverride", "red", "Цвет акцента"},
                                           FieldCase{"taxRegime", 4, "Налоговый режим"}));

TEST_F(Settings, EmptyKeysAreStoredAsNothing) {
    const std::string t = token("owner@tvrl-demo.ru");
    // A key of nothing but spaces is accepted with 204 and then reads back as null, not as the
    // spaces that were sent.
    ASSERT_EQ(api.send("PUT", "/api/v1/settings/dadata", {{"key", "  "}}, t).status, 204);
    EXPECT_TRUE(api.get("/api/v1/settings/dadata", t).body["key"].is_null());
    ASSERT_EQ(
        api.send("PUT", "/api/v1/settings/maps",
                 {{"key", "ymaps-123"}, {"yandexEnabled", true}, {"openFreeEnabled", false}}, t)
            .status,
        204);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(api.get("/api/v1/settings/maps", t).body,
              (json{{"key", "ymaps-123"}, {"yandexEnabled", true}, {"openFreeEnabled", false}}));
}

// Keys of the map and address services are shown whole only to those who may change them.
TEST_F(Settings, ThirdPartyKeysAreMaskedForReadOnlyRoles) {
    const std::string owner = token("owner@tvrl-demo.ru");
    const std::string maps = "ymaps-0123456789abcdef", dadata = "dadata-fedcba9876543210";
    ASSERT_EQ(api.send("PUT", "/api/v1/settings/maps",
                       {{"key", maps}, {"yandexEnabled", true}, {"openFreeEnabled", false}}, owner)
                  .status,
              204);
    ASSERT_EQ(api.send("PUT", "/api/v1/settings/dadata", {{"key", dadata}}, owner).status, 204);
    for (const char* who : {"viewer@tvrl-demo.ru", "head@tvrl-demo.ru"}) {
        SCOPED_TRACE(who);
        const std::string t = token(who);
        const auto shown_maps = api.get("/api/v1/settings/maps", t);
        ASSERT_EQ(shown_maps.status, 200) << shown_maps.raw;
        // The mask is eight dots and the last four characters whatever the length: the maps key
        // has 22 characters and the DaData key 23, yet both are shown as 12.
        EXPECT_EQ(shown_maps.body["key"], "••••••••cdef");
        EXPECT_EQ(shown_maps.body["yandexEnabled"], true);
        const auto shown_dadata = api.get("/api/v1/settings/dadata", t);
        EXPECT_EQ(shown_dadata.body["key"], "••••••••3210");
        // The raw answer is searched, not just the key field, so the hidden part would be noticed
        // anywhere in it.
        EXPECT_EQ(shown_maps.raw.find("0123456789"), std::string::npos);
        EXPECT_EQ(shown_dadata.raw.find("fedcba"), std::string::npos);
    }
    for (const char* who : {"owner@tvrl-demo.ru", "admin@tvrl-demo.ru"}) {
        EXPECT_EQ(api.get("/api/v1/settings/maps", token(who)).body["key"], maps) << who;
        EXPECT_EQ(api.get("/api/v1/settings/dadata", token(who)).body["key"], dadata) << who;
    }
}

// A key too short to keep a tail hidden shows nothing of itself.
TEST_F(Settings, AShortThirdPartyKeyIsMaskedWhole) {
    const std::string owner = token("owner@tvrl-demo.ru");
    const std::string viewer = token("viewer@tvrl-demo.ru");
    // Read as the owner, who sees the key whole. Read as the viewer it would be the mask, and the
    // restore at the end would store the dots as the key.
    const json before = api.get("/api/v1/settings/dadata", owner).body;
    // One and eight characters both give the bare mask. If the last four were shown, half of the
    // eight-character key would be visible.
    for (const std::string key : {"k", "12345678"}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(api.send("PUT", "/api/v1/settings/dadata", {{"key", key}}, owner).status, 204);
        const auto shown = api.get("/api/v1/settings/dadata", viewer);
        ASSERT_EQ(shown.status, 200) << shown.raw;
        EXPECT_EQ(shown.body["key"], "••••••••");
    }
    EXPECT_EQ(api.send("PUT", "/api/v1/settings/dadata", before, owner).status, 204);
}

// The full key is in the issue answer only; it opens the external API until it is revoked.
TEST_F(Settings, AnIssuedKeyWorksUntilRevoked) {
    const std::string t = token("owner@tvrl-demo.ru");
    auto issued = api.post("/api/v1/settings/api-keys", {{"description", nullptr}}, t);
    ASSERT_EQ(issued.status, 201) << issued.raw;
    const std::string key = issued.body["key"];
    ASSERT_TRUE(key.starts_with("tvrl_")) << key;
    const auto id = issued.body["id"].get<std::int64_t>();

    auto list = api.get("/api/v1/settings/api-keys", t);
    EXPECT_EQ(list.raw.find(key), std::string::npos) << "the list must not hold the full key";
    // Stays null when the new id is not in the list; the keyPrefix comparison then fails instead
    // of reading some other key's row.
    json listed;
    for (const auto& k : list.body) {
        if (k["id"] == id) listed = k;
    }
    // The list shows the first 12 characters: the five of tvrl_ and seven more, enough to tell
    // keys apart.
    EXPECT_EQ(listed["keyPrefix"], key.substr(0, 12));
    EXPECT_TRUE(listed["description"].is_null());
    EXPECT_EQ(listed["isActive"], true);

    // Uses a bare HTTP client so that no login token goes along and the key alone decides. 0
    // stands for no answer at all, which cannot be confused with an HTTP status.
    auto call_with = [&](const std::string& k) {
        httplib::Client client("127.0.0.1", shared_server().port());
        auto r = client.Get("/api/v1/external/objects?pageSize=5", {{"X-Api-Key", k}});
        return r ? r->status : 0;
    };
    EXPECT_EQ(call_with(key), 200);
    // The altered key has the same first 12 characters as the real one, so a check of the listed
    // prefix alone would let it in.
    EXPECT_EQ(call_with(key + "x"), 401);
    EXPECT_EQ(call_with(""), 401);
    ASSERT_EQ(
        api.send("DELETE", "/api/v1/settings/api-keys/" + std::to_string(id), nullptr, t).status,
        204);
    // The very key that got 200 above is refused right after its deletion, so revoking takes
    // effect at once.
    EXPECT_EQ(call_with(key), 401);
    EXPECT_EQ(api.send("DELETE", "/api/v1/settings/api-keys/999999", nullptr, t).status, 404);
}

}  // namespace
