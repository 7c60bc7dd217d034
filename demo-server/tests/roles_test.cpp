// Roles and their permissions: the list, one role's matrix, new roles, and level changes that
// the server applies from the next request on.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "access_table.hpp"
#include "fixture.hpp"
#include "members.hpp"

namespace {

using namespace tvrl::demo::testkit;

// Reads roles, creates new ones and changes single permission levels, then checks the effect
// through the role's matrix or through a member who holds the role. Tests that change levels do so
// on a role they have just created, so the roles of the sample members keep their rights.
class Roles : public SharedServerTest {
  protected:
    std::string owner() { return token("owner@tvrl-demo.ru"); }

    // Finds a role's id by its code in the owner's list. An unknown code marks the test as failed
    // but does not stop it, and the caller goes on with 0; a fatal ASSERT cannot be used in a
    // function that returns a value.
    std::int64_t role_id(const std::string& code) {
        for (const auto& role : api.get("/api/v1/roles", owner()).body) {
            if (role["code"] == code) return role["id"].get<std::int64_t>();
        }
        ADD_FAILURE() << "no role " << code;
        return 0;
    }
    // The scope is json rather than a number so that a test can also send a wrong type, such as
    // the string "3".
    Response set_level(std::int64_t role, const std::string& key, json scope,
                       const std::string& who) {
        return api.send("PATCH", "/api/v1/roles/" + std::to_string(role) + "/permission",
                        {{"key", key}, {"scope", scope}}, who);
    }
};

const Records kNone{"", ""};
const std::string kR = "/api/v1/roles";
const json kChange = {{"key", "leads.create"}, {"scope", 0}};

// roles.view: owner, admin, office heads, the viewer; creating and setting rights: the owner
// and the administrator.
const AccessCase kRoleAccess[] = {
    read_row("ViewerListsRoles", "viewer@tvrl-demo.ru", kR, kNone, 200),
    read_row("ManagerListsNoRoles", "manager@tvrl-demo.ru", kR, kNone, 403),
    read_row("HeadReadsRole", "head@tvrl-demo.ru", kR + "/4", kNone, 200),
    write_row("ViewerCreatesNot", "viewer@tvrl-demo.ru", "POST", kR, kNone,
              {{"name", "Чужая роль"}, {"copyFromRoleId", nullptr}}, 403),
    write_row("HeadCreatesNot", "head@tvrl-demo.ru", "POST", kR, kNone,
              {{"name", "Чужая роль"}, {"copyFromRoleId", nullptr}}, 403),
    write_row("ViewerSetsNoRight", "viewer@tvrl-demo.ru", "PATCH", kR + "/4/permission", kNone,
              kChange, 403),
    write_row("HeadSetsNoRight", "head@tvrl-demo.ru", "PATCH", kR + "/4/permission", kNone, kChange,
              403),
};
INSTANTIATE_TEST_SUITE_P(Roles, AccessTable, ::testing::ValuesIn(kRoleAccess), access_case_name);

// Member counts are tallied from the members' list by role code and must match those in the list
// of roles.
TEST_F(Roles, ListHasTheSystemRolesFirstWithTheirMemberCounts) {
    auto r = api.get(kR, owner());
    ASSERT_EQ(r.status, 200) << r.raw;
    std::map<std::string, std::int64_t> holders;
    for (const auto& m : api.get("/api/v1/team/members", owner()).body) {
        ++holders[m["roleCode"].get<std::string>()];
    }
    const std::vector<std::string> system = {"owner",     "admin",  "office_head", "manager",
                                             "assistant", "viewer", "trainee"};
    // Roles created by users may follow these seven, so the size is a lower bound; it also keeps
    // the index below within the list.
    ASSERT_GE(r.body.size(), system.size());
    for (std::size_t i = 0; i < system.size(); ++i) {
        const json& role = r.body[i];
        EXPECT_EQ(role["code"], system[i]);
        // The trainee role is listed with the others but is expected not to be a system role.
        EXPECT_EQ(role["isSystem"], system[i] != "trainee") << role.dump();
        EXPECT_EQ(role["memberCount"], holders[system[i]]) << role.dump();
        // The list leaves the matrix out; it comes with the reading of a single role.
        EXPECT_FALSE(role.contains("permissions"));
    }
}

TEST_F(Roles, OneRoleCarriesALevelForEveryPermissionOfTheCatalogue) {
    auto r = api.get(kR + "/" + std::to_string(role_id("manager")), owner());
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["name"], "Риелтор");
    // Permissions set to 0 are listed too, as leads.delete shows, so a new permission in the
    // catalogue changes this number.
    EXPECT_EQ(r.body["permissions"].size(), 64u);
    EXPECT_EQ(r.body["permissions"]["objects.view"], 3);
    EXPECT_EQ(r.body["permissions"]["objects.edit"], 1);
    EXPECT_EQ(r.body["permissions"]["leads.delete"], 0);
    EXPECT_EQ(r.body["permissions"]["offices.view"], 3);
    expect_detail(api.get(kR + "/999999", owner()), 404);
}

TEST_F(Roles, NewRoleIsEmptyOrACopyOfTheChosenOne) {
    const std::int64_t manager = role_id("manager");
    auto copy = api.post(kR, {{"name", "Риелтор-наставник"}, {"copyFromRoleId", manager}}, owner());
    ASSERT_EQ(copy.status, 201) << copy.raw;
    // The whole matrix is compared, so a level lost or altered in copying shows up.
    EXPECT_EQ(copy.body["permissions"],
              api.get(kR + "/" + std::to_string(manager), owner()).body["permissions"]);
    EXPECT_FALSE(copy.body["isSystem"].get<bool>());
    EXPECT_EQ(copy.body["memberCount"], 0);
    const std::string code = copy.body["code"];
    EXPECT_TRUE(code.starts_with("custom_")) << code;

    auto empty = api.post(kR, {{"name", "Пустая"}, {"copyFromRoleId", nullptr}}, owner());
    ASSERT_EQ(empty.status, 201) << empty.raw;
    // Without a source role the keys are still there, each at level 0.
    for (const auto& [key, level] : empty.body["permissions"].items()) EXPECT_EQ(level, 0) << key;
    EXPECT_NE(empty.body["code"], code);

    std::set<std::int64_t> listed;
    for (const auto& role : api.get(kR, owner()).body) listed.insert(role["id"].get<int>());
    EXPECT_TRUE(listed.contains(copy.body["id"].get<int>()));
    EXPECT_TRUE(listed.contains(empty.body["id"].get<int>()));

    // The first case relies on the role created just above: its name is taken by now. The second
    // name is empty, and the third names a source role that does not exist.
    for (const auto& [body, field] :
         {std::pair{json{{"name", "Пустая"}}, "name"},
          {json{{"name", ""}}, "name"},
          {json{{"name", "Ещё"}, {"copyFromRoleId", 999999}}, "copyFromRoleId"}}) {
        auto r = api.post(kR, body, owner());
        expect_detail(r, 422);
        EXPECT_EQ(r.body["errors"][0]["field"], field) << body.dump();
    }
}

// One access token is used throughout, with no new login between the changes. The answers go from
// 201 to 403 and back to 201, so the server must look up the level on each request and not rely on
// rights fixed at login.
TEST_F(Roles, TakenPermissionRefusesTheRolesMemberOnTheNextRequest) {
    auto role =
        api.post(kR, {{"name", "Проверка прав"}, {"copyFromRoleId", role_id("manager")}}, owner());
    ASSERT_EQ(role.status, 201) << role.raw;
    const std::int64_t id = role.body["id"];
    const NewMember m = invite_member(api, owner(), {{"roleCode", role.body["code"]}});
    const std::string access = api.login(m.email, m.password)["accessToken"];
    const json lead = {{"contactName", "Проверка права"}};
    // Shows that the copied role does allow creating leads; without this the later 403 would prove
    // nothing.
    ASSERT_EQ(api.post("/api/v1/leads", lead, access).status, 201);

    ASSERT_EQ(set_level(id, "leads.create", 0, owner()).status, 200);
    auto refused = api.post("/api/v1/leads", lead, access);
    expect_detail(refused, 403);
    // The refusal names the missing permission in words, not by its key.
    EXPECT_NE(refused.body["detail"].get<std::string>().find("«Заявки — Создание»"),
              std::string::npos);
    EXPECT_EQ(api.get(kR + "/" + std::to_string(id), owner()).body["permissions"]["leads.create"],
              0);

    ASSERT_EQ(set_level(id, "leads.create", 1, owner()).status, 200);
    EXPECT_EQ(api.post("/api/v1/leads", lead, access).status, 201);
}

TEST_F(Roles, LevelsFollowTheCatalogueAndTheOwnersRoleStaysWhole) {
    auto role = api.post(kR, {{"name", "Для уровней"}}, owner());
    ASSERT_EQ(role.status, 201) << role.raw;
    const std::int64_t id = role.body["id"];
    struct Case {
        std::string key;
        json scope;
        int status;
    };
    // The rows run in order against one role, with the accepted levels first, so the later
    // refusals have stored values they could damage.
    const Case cases[] = {
        {"leads.assign", 2, 200},    // scopable: any level
        {"users.invite", 3, 200},    // on/off
        {"users.invite", 1, 422},    // on/off has no "own"
        {"leads.assign", 4, 422},    //
        {"leads.assign", -1, 422},   //
        {"leads.assign", "3", 422},  //
        {"nobody.knows", 3, 422},    //
    };
    for (const auto& c : cases) {
        auto r = set_level(id, c.key, c.scope, owner());
        EXPECT_EQ(r.status, c.status) << c.key << " " << c.scope << ": " << r.raw;
    }
    // The refused values left no trace: leads.assign is still 2 after 4, -1 and "3", and
    // users.invite is still 3 after 1.
    const json stored = api.get(kR + "/" + std::to_string(id), owner()).body["permissions"];
    EXPECT_EQ(stored["leads.assign"], 2);
    EXPECT_EQ(stored["users.invite"], 3);

    // Key and level are valid here and the owner is asking, yet the owner's role cannot be
    // lowered; hence 403 and not 422.
    auto locked = set_level(role_id("owner"), "leads.delete", 0, owner());
    expect_detail(locked, 403);
    EXPECT_EQ(api.get(kR + "/" + std::to_string(role_id("owner")), owner())
                  .body["permissions"]["leads.delete"],
              3);
    expect_detail(set_level(999999, "leads.view", 3, owner()), 404);
}

// The administrator may set levels on this role, as objects.view shows, but not for a right they
// lack themselves. The owner then grants that same right, so neither the key nor the role was the
// obstacle.
TEST_F(Roles, NobodyGrantsARightBeyondTheirOwn) {
    auto role = api.post(kR, {{"name", "Без тарифа"}}, owner());
    ASSERT_EQ(role.status, 201) << role.raw;
    const std::int64_t id = role.body["id"];
    const std::string admin = token("admin@tvrl-demo.ru");
    auto refused = set_level(id, "billing.change_plan", 3, admin);
    expect_detail(refused, 403);
    EXPECT_TRUE(refused.body["detail"].get<std::string>().starts_with("Недостаточно прав: "));
    EXPECT_EQ(set_level(id, "objects.view", 3, admin).status, 200);
    EXPECT_EQ(set_level(id, "billing.change_plan", 3, owner()).status, 200);
}

}  // namespace
