// The agency's offices: the list with staff counts, creating, editing and deleting one.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "access_table.hpp"
#include "fixture.hpp"
#include "members.hpp"

namespace {

using namespace tvrl::demo::testkit;

// Drives the offices endpoints with real requests and checks the JSON and status codes that come
// back. The access rows check who may read or write, while the tests of this fixture act mostly as
// the owner, so a refusal there comes from the data and not from missing rights. Tests that change
// an office read it or its member back to prove the change was stored.
class Offices : public SharedServerTest {
  protected:
    std::string owner() { return token("owner@tvrl-demo.ru"); }
};

// The table of access rows below is built from these constants during static initialisation, which
// runs top to bottom within one source file, so they must stay above it.
const Records kNone{"", ""};
const std::string kO = "/api/v1/offices";
// A body the server could accept: the 403 rows then fail on rights alone, and the PUT to an
// unknown id at the end fails on the id alone.
const json kOffice = {{"name", "Чужой офис"}, {"isHeadOffice", false}};

// offices.view: everyone; creating, editing and deleting: the owner and the administrator.
const AccessCase kOfficeAccess[] = {
    read_row("ViewerListsOffices", "viewer@tvrl-demo.ru", kO, kNone, 200),
    read_row("TraineeReadsOffice", "orlova@tvrl-demo.ru", kO + "/1", kNone, 200),
    write_row("ViewerCreatesNot", "viewer@tvrl-demo.ru", "POST", kO, kNone, kOffice, 403),
    write_row("HeadCreatesNot", "head@tvrl-demo.ru", "POST", kO, kNone, kOffice, 403),
    write_row("ViewerEditsNot", "viewer@tvrl-demo.ru", "PUT", kO + "/2", kNone, kOffice, 403),
    write_row("ManagerDeletesNot", "manager@tvrl-demo.ru", "DELETE", kO + "/3", kNone, nullptr,
              403),
};
INSTANTIATE_TEST_SUITE_P(Offices, AccessTable, ::testing::ValuesIn(kOfficeAccess),
                         access_case_name);

// Staff counts are recomputed from the members' list and compared with what the offices report, so
// the two endpoints must agree.
TEST_F(Offices, ListCountsTheMembersOfEachOfficeAndNamesItsHead) {
    auto r = api.get(kO, token("viewer@tvrl-demo.ru"));
    ASSERT_EQ(r.status, 200) << r.raw;
    ASSERT_GE(r.body.size(), 3u);
    std::map<std::int64_t, std::int64_t> staff;
    for (const auto& m : api.get("/api/v1/team/members", owner()).body) {
        // Members without an office carry no number here and are left out of the tally.
        if (m["officeId"].is_number()) ++staff[m["officeId"].get<std::int64_t>()];
    }
    int head_offices = 0;
    for (const auto& office : r.body) {
        const auto id = office["id"].get<std::int64_t>();
        // An office nobody works in has no entry yet; the map's [] then adds one with 0, which is
        // the count expected.
        EXPECT_EQ(office["managerCount"], staff[id]) << office.dump();
        // The flag adds 0 or 1, so the sum is the number of head offices.
        head_offices += office["isHeadOffice"].get<bool>();
        EXPECT_EQ(api.get(kO + "/" + std::to_string(id), owner()).body, office);
    }
    EXPECT_EQ(head_offices, 1);
    EXPECT_EQ(r.body[0]["name"], "Центральный офис");  // the head office leads the list
    EXPECT_EQ(r.body[0]["headUserId"], member_id("head@tvrl-demo.ru"));
}

TEST_F(Offices, OfficeIsCreatedEditedAndDeletedOnceItsStaffHasMoved) {
    // A fresh member is used because becoming head moves them into the new office.
    const NewMember head = invite_member(api, owner());
    auto created = api.post(kO,
                            {{"name", "Офис на Гидрострое"},
                             {"phone", "8 (861) 200-30-30, доб. 2"},
                             {"isHeadOffice", false},
                             {"headUserId", head.id}},
                            owner());
    ASSERT_EQ(created.status, 201) << created.raw;
    const std::string one = kO + "/" + std::to_string(created.body["id"].get<int>());
    EXPECT_EQ(created.body["phone"], "8 (861) 200-30-30, доб. 2");
    EXPECT_EQ(created.body["headUserId"], head.id);
    EXPECT_EQ(created.body["managerCount"], 1);  // the head works in the office they head
    json member = find_member(api, owner(), head.id);
    EXPECT_EQ(member["officeName"], "Офис на Гидрострое");
    EXPECT_TRUE(member["isOfficeHead"].get<bool>());

    // The explicit nulls clear the phone and the head. Losing the post does not move the member
    // out, which is why the DELETE that follows meets 409.
    auto edited = api.send("PUT", one,
                           {{"name", "Офис «Гидрострой»"},
                            {"phone", nullptr},
                            {"isHeadOffice", false},
                            {"headUserId", nullptr}},
                           owner());
    ASSERT_EQ(edited.status, 200) << edited.raw;
    EXPECT_EQ(edited.body["name"], "Офис «Гидрострой»");
    EXPECT_TRUE(edited.body["phone"].is_null());
    EXPECT_TRUE(edited.body["headUserId"].is_null());
    EXPECT_FALSE(find_member(api, owner(), head.id)["isOfficeHead"].get<bool>());

    // Still the member's office: it stays until they move.
    auto refused = api.send("DELETE", one, nullptr, owner());
    expect_detail(refused, 409);
    // The refusal quotes the name given by the edit, not the one the office was created with.
    EXPECT_NE(refused.body["detail"].get<std::string>().find("Офис «Гидрострой»"),
              std::string::npos);
    // Moving the only member to office 1 empties this one, and the same DELETE then succeeds.
    ASSERT_EQ(api.send("PUT", "/api/v1/team/" + std::to_string(head.id) + "/contacts",
                       {{"officeId", 1}, {"isOfficeHead", false}}, owner())
                  .status,
              200);
    EXPECT_EQ(api.send("DELETE", one, nullptr, owner()).status, 204);
    expect_detail(api.get(one, owner()), 404);
    expect_detail(api.send("DELETE", one, nullptr, owner()), 404);
}

// The flag goes from office 1 to the new office and back, and each save must clear it on the other
// one.
TEST_F(Offices, TheOfficeSavedAsHeadOfficeLastIsTheOnlyOne) {
    auto created = api.post(kO, {{"name", "Новый головной"}, {"isHeadOffice", true}}, owner());
    ASSERT_EQ(created.status, 201) << created.raw;
    EXPECT_FALSE(api.get(kO + "/1", owner()).body["isHeadOffice"].get<bool>());
    // The whole office is sent back as it was read with one flag changed, so its head travels
    // along in headUserId.
    json central = api.get(kO + "/1", owner()).body;
    central["isHeadOffice"] = true;
    ASSERT_EQ(api.send("PUT", kO + "/1", central, owner()).status, 200);
    EXPECT_FALSE(api.get(kO + "/" + std::to_string(created.body["id"].get<int>()), owner())
                     .body["isHeadOffice"]
                     .get<bool>());
    // Saving an office as it was keeps its head.
    EXPECT_EQ(api.get(kO + "/1", owner()).body["headUserId"], member_id("head@tvrl-demo.ru"));
    // Office 1 holds the flag again by now and nobody was moved into the new office, so it can be
    // deleted at once.
    EXPECT_EQ(api.send("DELETE", kO + "/" + std::to_string(created.body["id"].get<int>()), nullptr,
                       owner())
                  .status,
              204);
}

TEST_F(Offices, FaultyOfficesAreRefusedNamingTheField) {
    // This id exists, unlike 999999, yet its member is still refused as a head.
    const std::int64_t suspended = member_id("kuznetsov@tvrl-demo.ru");
    struct Case {
        json fields;
        const char* field;
    };
    const Case cases[] = {
        {{{"name", "  "}}, "name"},
        {{{"name", "Центральный офис"}}, "name"},
        {{{"headUserId", 999999}}, "headUserId"},
        {{{"headUserId", suspended}}, "headUserId"},
        {{{"isHeadOffice", "нет"}}, "isHeadOffice"},
    };
    for (const auto& c : cases) {
        json body = {{"name", "Проверочный"}, {"isHeadOffice", false}};
        // The case's fields overwrite a valid body, so one thing is wrong at a time: the first
        // case sends a name of two spaces and isHeadOffice false.
        body.update(c.fields);
        auto r = api.post(kO, body, owner());
        expect_detail(r, 422);
        // Stops before errors[0] is read from an empty or absent list.
        ASSERT_FALSE(r.body["errors"].empty()) << r.raw;
        EXPECT_EQ(r.body["errors"][0]["field"], c.field) << c.fields.dump();
    }
    expect_detail(api.send("PUT", kO + "/999999", kOffice, owner()), 404);
}

}  // namespace
