// The staff directory and the team: members, invitations, roles, blocking, password resets,
// deletion, contacts and the members' journal.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "access_table.hpp"
#include "db.hpp"
#include "fixture.hpp"
#include "members.hpp"

namespace {

using namespace tvrl::demo::testkit;

// Drives the team endpoints over HTTP and checks each answer, then often reads the member back
// through find_member to see what was stored. Tests that change a member invite a new one with
// invite_member, so the sample accounts that token() signs in stay usable. The two helpers are
// shortcuts for the callers used most here: the owner, who may manage members of every office, and
// the administrator, whose rights are narrower.
class Team : public SharedServerTest {
  protected:
    std::string owner() { return token("owner@tvrl-demo.ru"); }
    std::string admin() { return token("admin@tvrl-demo.ru"); }
};

// The members as records whose responsible member is the member: {own} is the caller,
// {office} someone of their office, {other} someone of another office.
const Records kStaff{"/api/v1/team", "id"};
// Ends in a slash so that an id or a placeholder such as {office} can be appended directly; the
// plain directory path is spelled out where it is needed. It must stay defined above kTeamAccess,
// whose rows read it while they are initialised: objects in one source file are initialised in the
// order they are written.
const std::string kT = "/api/v1/team/";

// users.view: everyone; users.invite: owner, admin, office heads; users.edit: the same;
// users.assign_roles and users.deactivate: owner and admin; audit_log.view (another member's
// journal): owner, admin, office heads.
const AccessCase kTeamAccess[] = {
    read_row("ViewerListsMembers", "viewer@tvrl-demo.ru", kT + "members", kStaff, 200),
    read_row("TraineeListsRoleOptions", "orlova@tvrl-demo.ru", kT + "roles", kStaff, 200),
    write_row("ViewerInvitesNot", "viewer@tvrl-demo.ru", "POST", kT + "invite", kStaff,
              {{"email", "nobody@tvrl-demo.ru"}, {"roleCode", "viewer"}}, 403),
    write_row("ManagerInvitesNot", "manager@tvrl-demo.ru", "POST", kT + "invite", kStaff,
              {{"email", "nobody@tvrl-demo.ru"}, {"roleCode", "viewer"}}, 403),
    write_row("ViewerChangesNoRole", "viewer@tvrl-demo.ru", "PATCH", kT + "{office}/role", kStaff,
              {{"roleCode", "manager"}}, 403),
    write_row("HeadChangesNoRole", "head@tvrl-demo.ru", "PATCH", kT + "{office}/role", kStaff,
              {{"roleCode", "manager"}}, 403),
    write_row("ViewerBlocksNot", "viewer@tvrl-demo.ru", "PATCH", kT + "{office}/active", kStaff,
              {{"active", false}}, 403),
    write_row("HeadBlocksNot", "head@tvrl-demo.ru", "PATCH", kT + "{office}/active", kStaff,
              {{"active", false}}, 403),
    write_row("ViewerResetsNot", "viewer@tvrl-demo.ru", "POST", kT + "{office}/reset-password",
              kStaff, json::object(), 403),
    write_row("ManagerResetsNot", "manager@tvrl-demo.ru", "POST", kT + "{office}/reset-password",
              kStaff, json::object(), 403),
    write_row("ViewerDeletesNot", "viewer@tvrl-demo.ru", "DELETE", kT + "{other}", kStaff, nullptr,
              403),
    write_row("ViewerEditsNoContacts", "viewer@tvrl-demo.ru", "PUT", kT + "{office}/contacts",
              kStaff, {{"firstName", "Чужой"}}, 403),
    // An office head manages the staff of their own office only: no member of another office,
    // nobody placed outside their office, themselves included.
    write_row("HeadEditsNotAnotherOfficesContacts", "head@tvrl-demo.ru", "PUT",
              kT + "{other}/contacts", kStaff,
              {{"firstName", "Чужой"}, {"officeId", "{other office}"}}, 403),
    write_row("HeadMovesNotIntoAnotherOffice", "head@tvrl-demo.ru", "PUT", kT + "{own}/contacts",
              kStaff,
              {{"firstName", "Марина"},
               {"lastName", "Соколова"},
               {"officeId", "{other office}"},
               {"isOfficeHead", true}},
              403),
    write_row("HeadLeavesNotTheOffice", "volkov@tvrl-demo.ru", "PUT", kT + "{own}/contacts", kStaff,
              {{"firstName", "Дмитрий"}, {"lastName", "Волков"}}, 403),
    write_row("HeadInvitesNotIntoAnotherOffice", "head@tvrl-demo.ru", "POST", kT + "invite", kStaff,
              {{"email", "elsewhere@tvrl-demo.ru"},
               {"roleCode", "assistant"},
               {"officeId", "{other office}"}},
              403),
    write_row("HeadResetsNotAnotherOffice", "volkov@tvrl-demo.ru", "POST",
              kT + "{other}/reset-password", kStaff, json::object(), 403),
    read_row("ManagerReadsOwnJournal", "manager@tvrl-demo.ru", kT + "{own}/activity", kStaff, 200),
    read_row("ManagerReadsNotOthersJournal", "manager@tvrl-demo.ru", kT + "{office}/activity",
             kStaff, 403),
    read_row("ViewerReadsNotOthersJournal", "viewer@tvrl-demo.ru", kT + "{other}/activity", kStaff,
             403),
    read_row("HeadReadsOthersJournal", "head@tvrl-demo.ru", kT + "{other}/activity", kStaff, 200),
};
// Runs AccessTable once for every row. GoogleTest needs the names returned by access_case_name to
// be unique within the suite and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Team, AccessTable, ::testing::ValuesIn(kTeamAccess), access_case_name);

// Asks as a viewer, the role the access table shows being refused every change, so the directory
// itself must be readable without staff rights.
TEST_F(Team, TeamListsEveryMemberWithIdNameAndServedAvatar) {
    auto r = api.get("/api/v1/team", token("viewer@tvrl-demo.ru"));
    ASSERT_EQ(r.status, 200);
    ASSERT_TRUE(r.body.is_array());
    // A lower bound, not an exact count, because members invited by other tests may be listed as
    // well.
    EXPECT_GE(r.body.size(), 10u);
    std::set<std::string> roles;
    for (const auto& m : r.body) {
        EXPECT_TRUE(m["id"].is_number_integer());
        EXPECT_TRUE(m["name"].is_string());
        roles.insert(m["roleCode"].get<std::string>());
    }
    for (const char* code : {"owner", "admin", "office_head", "manager", "assistant", "viewer"}) {
        EXPECT_TRUE(roles.contains(code)) << code;
    }
    // A sample member's photo; members invited here have none (null). The pickers leave a
    // blocked member out of new assignments by the status the directory carries.
    json owner = nullptr;
    // From here the local owner hides the fixture's owner(). It stays null if the address is not
    // listed; reading its status then gives null, and the comparison with "Active" fails.
    for (const auto& m : r.body) {
        if (m["email"] == "owner@tvrl-demo.ru") owner = m;
        if (m["email"] == "kuznetsov@tvrl-demo.ru") {
            EXPECT_EQ(m["status"], "Suspended");
        }
    }
    EXPECT_EQ(owner["status"], "Active");
    // The directory carries a URL, not the image, so the photo is fetched to show that the URL
    // really works.
    auto avatar = api.fetch_url(owner["avatarUrl"].get<std::string>());
    EXPECT_EQ(avatar.status, 200);
    EXPECT_EQ(avatar.content_type, "image/png");
    // A PNG file opens with the byte 0x89 followed by the letters PNG, so the check skips index 0
    // and compares the three characters after it.
    EXPECT_EQ(avatar.raw.substr(1, 3), "PNG");
}

// Each row is checked for its shape first, then the flags are gathered over the whole list, so
// that both a missing flag and one set on the wrong member are caught.
TEST_F(Team, MembersCarryEveryFieldAndKnowWhoIsAsking) {
    const std::int64_t me = member_id("admin@tvrl-demo.ru");
    auto r = api.get("/api/v1/team/members", admin());
    ASSERT_EQ(r.status, 200) << r.raw;
    // Compared for equality with the keys of every row: a field added to the answer fails the test
    // just as a removed one does, so this set has to change together with the endpoint.
    const std::set<std::string> fields = {"id",          "displayName",  "firstName",    "lastName",
                                          "email",       "phone",        "telegram",     "whatsApp",
                                          "instagram",   "adminComment", "roleCode",     "roleName",
                                          "officeId",    "officeName",   "isOfficeHead", "status",
                                          "lastLoginAt", "isOwner",      "isMe"};
    std::set<std::string> owners, mes;
    for (const auto& m : r.body) {
        std::set<std::string> keys;
        for (const auto& [key, value] : m.items()) keys.insert(key);
        EXPECT_EQ(keys, fields) << m.dump();
        // The conditions below convert these values to bool implicitly, and the JSON library
        // throws on any other type. Checking the type first records the failure before such an
        // exception ends the test.
        EXPECT_TRUE(m["isOwner"].is_boolean() && m["isMe"].is_boolean() &&
                    m["isOfficeHead"].is_boolean());
        if (m["isOwner"]) owners.insert(m["email"].get<std::string>());
        if (m["isMe"]) mes.insert(m["email"].get<std::string>());
        if (m["id"] == me) {
            EXPECT_EQ(m["roleName"], "Администратор");
        }
        if (m["email"] == "head@tvrl-demo.ru") {
            EXPECT_TRUE(m["isOfficeHead"].get<bool>());
            EXPECT_EQ(m["officeName"], "Центральный офис");
        }
    }
    // Comparing whole sets proves there is exactly one owner and one caller: a second flagged
    // member would make the set two entries long, and a missing flag would leave it empty.
    EXPECT_EQ(owners, std::set<std::string>{"owner@tvrl-demo.ru"});
    EXPECT_EQ(mes, std::set<std::string>{"admin@tvrl-demo.ru"});
    // The internal note is for those who manage the staff.
    const std::int64_t manager = member_id("manager@tvrl-demo.ru");
    // The same record is read by two callers: the administrator gets the text of the note, the
    // viewer gets null in its place.
    EXPECT_EQ(find_member(api, admin(), manager)["adminComment"], "Лучший по сделкам за квартал");
    EXPECT_TRUE(find_member(api, token("viewer@tvrl-demo.ru"), manager)["adminComment"].is_null());
}

TEST_F(Team, RoleOptionsLeaveOutTheOwnersRoleAndEndWithTheLeastOne) {
    auto r = api.get("/api/v1/team/roles", admin());
    ASSERT_EQ(r.status, 200) << r.raw;
    std::set<std::string> codes;
    for (const auto& role : r.body) {
        codes.insert(role["code"].get<std::string>());
        EXPECT_FALSE(role["name"].get<std::string>().empty());
    }
    EXPECT_FALSE(codes.contains("owner"));
    // Checks that the codes are present, not that they are the only ones, which leaves room for
    // roles added at run time, as NobodyHandsOutMoreThanTheyHave does.
    for (const char* code : {"admin", "office_head", "manager", "assistant", "trainee"}) {
        EXPECT_TRUE(codes.contains(code)) << code;
    }
    EXPECT_EQ(r.body.back()["code"], "viewer");  // the invitation's default
}

// Follows an account from invitation to first login. The order matters: the "Invited" status and
// the empty lastLoginAt can only be seen before the successful login, which changes both.
TEST_F(Team, InvitationCreatesAnAccountThatSignsInWithTheTemporaryPassword) {
    const NewMember a = invite_member(api, owner(), {{"officeId", 2}, {"roleCode", "assistant"}});
    const NewMember b = invite_member(api, owner());
    // Neither invitation passes a password, so both are generated; two in a row must differ, which
    // a fixed default would not.
    ASSERT_EQ(a.password.size(), 12u);
    EXPECT_NE(a.password, b.password);
    json listed = find_member(api, owner(), a.id);
    EXPECT_EQ(listed["status"], "Invited");
    EXPECT_EQ(listed["roleCode"], "assistant");
    EXPECT_EQ(listed["officeName"], "Офис «Фестивальный»");
    EXPECT_TRUE(listed["lastLoginAt"].is_null());

    auto wrong = api.post("/api/v1/auth/login", {{"email", a.email}, {"password", "demo12345"}});
    EXPECT_EQ(wrong.status, 401);
    const json tokens = api.login(a.email, a.password);
    EXPECT_EQ(api.get("/api/v1/team/members", tokens["accessToken"]).status, 200);
    // Read again because the earlier copy is a snapshot. The first successful login is what turns
    // "Invited" into "Active" and fills lastLoginAt.
    listed = find_member(api, owner(), a.id);
    EXPECT_EQ(listed["status"], "Active");
    EXPECT_TRUE(listed["lastLoginAt"].is_string());

    // Stored only as a hash, and never written to the journal.
    auto db = sample_db();
    // Read straight from the database, since the API answers used here do not show the hash. The
    // assertion below guards the dereference when no row is found.
    const auto stored = db.row("SELECT password_hash AS h FROM users WHERE id = ?", {a.id});
    ASSERT_TRUE(stored);
    // The prefix shows that a derived value was stored, and the search that follows makes sure the
    // plain password is not embedded anywhere in it.
    EXPECT_TRUE((*stored)["h"].get<std::string>().starts_with("pbkdf2-sha256$"));
    EXPECT_EQ((*stored)["h"].get<std::string>().find(a.password), std::string::npos);
    // In SQL, joining text with NULL gives NULL, and a NULL condition does not count the row.
    // Without coalesce, an entry with a password in details but no title would go unnoticed.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM member_activity WHERE instr(coalesce(title, '') || "
                         "coalesce(details, ''), ?) > 0",
                         {a.password}),
              0);
}

// The spaces at both ends would be lost to any trimming and the Cyrillic letters to any ASCII-only
// handling; the login then proves that the same string was hashed.
TEST_F(Team, TypedPasswordIsKeptExactlyAsTyped) {
    const NewMember m = invite_member(api, owner(), {{"password", " пароль с пробелами "}});
    EXPECT_EQ(m.password, " пароль с пробелами ");
    EXPECT_EQ(api.post("/api/v1/auth/login", {{"email", m.email}, {"password", m.password}}).status,
              200);
}

// Every case spoils one field of an otherwise valid invitation, which is why exactly one error is
// expected and its field name can be compared.
TEST_F(Team, FaultyInvitationsAreRefusedNamingTheField) {
    struct Case {
        json fields;
        const char* field;
    };
    // The upper-case address differs from the owner's only in letter case, so it must count as
    // taken. The short password has five letters but takes ten bytes in UTF-8: a length check that
    // counted bytes would see 10 instead of 5.
    const Case cases[] = {
        {{{"email", nullptr}}, "email"},
        {{{"email", "no-at-sign"}}, "email"},
        {{{"email", "OWNER@tvrl-demo.ru"}}, "email"},
        {{{"roleCode", nullptr}}, "roleCode"},
        {{{"roleCode", "owner"}}, "roleCode"},
        {{{"roleCode", "pirate"}}, "roleCode"},
        {{{"officeId", 999}}, "officeId"},
        {{{"password", "корот"}}, "password"},
        {{{"phone", "+7 (9"}}, "phone"},
    };
    for (const auto& c : cases) {
        // Built anew for each case so that faults do not pile up. update() replaces a key that
        // exists, such as email, and adds one that does not, such as officeId.
        json body = {{"email", "faulty@tvrl-demo.ru"}, {"roleCode", "manager"}};
        body.update(c.fields);
        auto r = api.post("/api/v1/team/invite", body, owner());
        expect_detail(r, 422);
        ASSERT_EQ(r.body["errors"].size(), 1u) << r.raw;
        EXPECT_EQ(r.body["errors"][0]["field"], c.field) << c.fields.dump();
    }
    // The short password was sent with this address and refused, so no account may have been left
    // behind that accepts the pair.
    EXPECT_EQ(
        api.post("/api/v1/auth/login", {{"email", "faulty@tvrl-demo.ru"}, {"password", "корот"}})
            .status,
        401);
}

// Checks the change in three places: the answer to the request, the member read back by another
// caller, and the journal.
TEST_F(Team, RoleChangeIsStoredAndJournaled) {
    const NewMember m = invite_member(api, owner());
    auto r =
        api.send("PATCH", kT + std::to_string(m.id) + "/role", {{"roleCode", "trainee"}}, admin());
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["roleCode"], "trainee");
    EXPECT_EQ(r.body["roleName"], "Стажёр");
    EXPECT_EQ(find_member(api, owner(), m.id)["roleCode"], "trainee");
    // The entry belongs to whoever made the change, so the administrator's journal is read, not
    // the member's. It lists the newest entry first, so index 0 is this change as long as the
    // administrator does nothing else in between.
    auto journal =
        api.get(kT + std::to_string(member_id("admin@tvrl-demo.ru")) + "/activity", owner());
    EXPECT_EQ(journal.body[0]["action"], "update");
    EXPECT_EQ(journal.body[0]["entityType"], "member");
    EXPECT_EQ(journal.body[0]["title"], find_member(api, owner(), m.id)["displayName"]);
    // The owner's role cannot be given even to an ordinary member. That is a fault in the value,
    // hence 422, while an attempt to change the owner's own account gets 403.
    expect_detail(
        api.send("PATCH", kT + std::to_string(m.id) + "/role", {{"roleCode", "owner"}}, admin()),
        422);
}

// The session is opened and used before the block, so the later 401 can only come from the block
// and not from a token that never worked.
TEST_F(Team, BlockingEndsTheSessionsAtOnceAndUnblockingRestoresTheLogin) {
    const NewMember m = invite_member(api, owner());
    const json session = api.login(m.email, m.password);
    const std::string access = session["accessToken"];
    ASSERT_EQ(api.get("/api/v1/team/members", access).status, 200);

    auto blocked =
        api.send("PATCH", kT + std::to_string(m.id) + "/active", {{"active", false}}, admin());
    ASSERT_EQ(blocked.status, 200) << blocked.raw;
    EXPECT_EQ(blocked.body["status"], "Suspended");
    expect_detail(api.get("/api/v1/team/members", access), 401);
    // The refresh token has to stop working too; otherwise the blocked member could exchange it
    // for a new access token.
    expect_detail(api.post("/api/v1/auth/refresh", {{"refreshToken", session["refreshToken"]}}),
                  401);
    // The password is still correct, so the answer is 403 and not the 401 given for a wrong
    // password.
    expect_detail(api.post("/api/v1/auth/login", {{"email", m.email}, {"password", m.password}}),
                  403);
    auto journal =
        api.get(kT + std::to_string(member_id("admin@tvrl-demo.ru")) + "/activity", owner());
    // Blocking is journaled under its own action, "status", unlike a role change, which is
    // recorded as "update".
    EXPECT_EQ(journal.body[0]["action"], "status");
    EXPECT_EQ(journal.body[0]["details"], "Заблокирован");

    auto unblocked =
        api.send("PATCH", kT + std::to_string(m.id) + "/active", {{"active", true}}, admin());
    // Returns to "Active" because this member has signed in before; the next test covers one who
    // has not.
    EXPECT_EQ(unblocked.body["status"], "Active");
    EXPECT_EQ(api.post("/api/v1/auth/login", {{"email", m.email}, {"password", m.password}}).status,
              200);
    // The old session stays ended.
    EXPECT_EQ(api.get("/api/v1/team/members", access).status, 401);
}

// The status after unblocking depends on the member's past: without any login it goes back to
// "Invited" instead of "Active".
TEST_F(Team, UnblockedMemberWhoNeverSignedInIsInvitedAgain) {
    const NewMember m = invite_member(api, owner());
    const std::string path = kT + std::to_string(m.id) + "/active";
    EXPECT_EQ(api.send("PATCH", path, {{"active", false}}, owner()).body["status"], "Suspended");
    EXPECT_EQ(api.send("PATCH", path, {{"active", true}}, owner()).body["status"], "Invited");
    // The flag must be a JSON boolean; the text "yes" is refused, not converted.
    expect_detail(api.send("PATCH", path, {{"active", "yes"}}, owner()), 422);
}

// The login comes before the reset so that there is a session to end. Afterwards the old token and
// the old password both get 401, and only the newly issued password signs in.
TEST_F(Team, PasswordResetIssuesAWorkingPasswordAndEndsTheSessions) {
    const NewMember m = invite_member(api, owner());
    const std::string access = api.login(m.email, m.password)["accessToken"];
    auto r = api.post(kT + std::to_string(m.id) + "/reset-password", json::object(), admin());
    ASSERT_EQ(r.status, 200) << r.raw;
    const std::string fresh = r.body["tempPassword"];
    EXPECT_EQ(fresh.size(), 12u);
    EXPECT_NE(fresh, m.password);
    EXPECT_EQ(api.get("/api/v1/team/members", access).status, 401);
    EXPECT_EQ(api.post("/api/v1/auth/login", {{"email", m.email}, {"password", m.password}}).status,
              401);
    EXPECT_EQ(api.post("/api/v1/auth/login", {{"email", m.email}, {"password", fresh}}).status,
              200);
}

// Three groups of requests: the administrator against the owner, the owner against themselves, and
// the administrator against themselves. All are refused, although these callers may do the same to
// other members.
TEST_F(Team, OwnerAndOneselfAreOutOfReach) {
    const std::string o = std::to_string(member_id("owner@tvrl-demo.ru"));
    const std::string a = std::to_string(member_id("admin@tvrl-demo.ru"));
    struct Case {
        std::string who, method, path;
        json body;
    };
    const Case cases[] = {
        {"admin@tvrl-demo.ru", "PATCH", kT + o + "/active", {{"active", false}}},
        {"admin@tvrl-demo.ru", "DELETE", kT + o, nullptr},
        {"admin@tvrl-demo.ru", "PATCH", kT + o + "/role", {{"roleCode", "viewer"}}},
        {"admin@tvrl-demo.ru", "POST", kT + o + "/reset-password", json::object()},
        {"owner@tvrl-demo.ru", "PATCH", kT + o + "/active", {{"active", false}}},
        {"owner@tvrl-demo.ru", "DELETE", kT + o, nullptr},
        {"owner@tvrl-demo.ru", "PATCH", kT + o + "/role", {{"roleCode", "viewer"}}},
        {"admin@tvrl-demo.ru", "PATCH", kT + a + "/active", {{"active", false}}},
        {"admin@tvrl-demo.ru", "DELETE", kT + a, nullptr},
        {"admin@tvrl-demo.ru", "POST", kT + a + "/reset-password", json::object()},
    };
    for (const auto& c : cases) {
        auto r = api.send(c.method, c.path, c.body, token(c.who));
        expect_detail(r, 403);
        // The refusal must not be worded as a lack of rights: these callers hold the right, and it
        // is the target that rules the action out. OfficeHeadManagesTheirOwnOfficeOnly expects the
        // opposite wording.
        EXPECT_FALSE(r.body["detail"].get<std::string>().starts_with("Недостаточно прав"))
            << c.method << " " << c.path << ": " << r.raw;
    }
    // A refused request must leave nothing half done: both accounts are still active and their
    // tokens still accepted.
    for (const char* email : {"owner@tvrl-demo.ru", "admin@tvrl-demo.ru"}) {
        const json m = find_member(api, owner(), member_id(email));
        EXPECT_EQ(m["status"], "Active") << email;
        EXPECT_EQ(api.get("/api/v1/team/members", token(email)).status, 200) << email;
    }
    EXPECT_EQ(find_member(api, owner(), std::stoll(o))["roleCode"], "owner");
}

TEST_F(Team, OfficeHeadManagesTheirOwnOfficeOnly) {
    const std::string head = token("head@tvrl-demo.ru");
    const auto office = find_member(api, owner(), member_id("head@tvrl-demo.ru"))["officeId"];
    // Picks an office that is certainly not the head's: 3 if theirs is 2, otherwise 2.
    const json elsewhere = office == 2 ? 3 : 2;
    // Invited without an office, the assistant joins the head's own.
    const NewMember mine = invite_member(api, head, {{"roleCode", "assistant"}});
    EXPECT_EQ(find_member(api, owner(), mine.id)["officeId"], office);
    const NewMember theirs =
        invite_member(api, owner(), {{"roleCode", "assistant"}, {"officeId", elsewhere}});
    const json contacts = {{"firstName", "Анна"}, {"lastName", "Помощница"}, {"officeId", office}};

    // This request is accepted, so the refusals below are due to the target or the office and not
    // to a fault in the body.
    auto r = api.send("PUT", kT + std::to_string(mine.id) + "/contacts", contacts, head);
    EXPECT_EQ(r.status, 200) << r.raw;
    // Differs from the accepted body only in officeId, so it tests moving one's own staff out and
    // nothing else.
    json moved = contacts;
    moved["officeId"] = elsewhere;
    struct Case {
        std::string method, path;
        json body;
    };
    // Covers a member moved out of the office, a member of another office edited and reset, and
    // the owner and the administrator edited.
    const Case refused[] = {
        {"PUT", kT + std::to_string(mine.id) + "/contacts", moved},
        {"PUT", kT + std::to_string(theirs.id) + "/contacts", contacts},
        {"POST", kT + std::to_string(theirs.id) + "/reset-password", json::object()},
        {"PUT", kT + std::to_string(member_id("owner@tvrl-demo.ru")) + "/contacts", contacts},
        {"PUT", kT + std::to_string(member_id("admin@tvrl-demo.ru")) + "/contacts", contacts},
    };
    for (const auto& c : refused) {
        auto no = api.send(c.method, c.path, c.body, head);
        expect_detail(no, 403);
        EXPECT_TRUE(no.body["detail"].get<std::string>().starts_with("Недостаточно прав: "))
            << c.method << " " << c.path << ": " << no.raw;
    }
    EXPECT_EQ(find_member(api, owner(), mine.id)["officeId"], office);
    // The name made at invitation repeats the part of the address between index 3 and the at sign:
    // with the sign at index 5, that is 5 - 3 = 2 characters. Finding it unchanged proves that the
    // refused contacts were not stored.
    EXPECT_EQ(find_member(api, owner(), theirs.id)["lastName"],
              "Сотрудник " + theirs.email.substr(3, theirs.email.find('@') - 3));
    EXPECT_EQ(find_member(api, owner(), member_id("owner@tvrl-demo.ru"))["firstName"], "Ольга");
}

TEST_F(Team, NobodyHandsOutMoreThanTheyHave) {
    // An office head may invite, but only into roles no wider than their own.
    const std::string head = token("head@tvrl-demo.ru");
    auto wide = api.post("/api/v1/team/invite",
                         {{"email", "wide@tvrl-demo.ru"}, {"roleCode", "admin"}}, head);
    expect_detail(wide, 403);
    EXPECT_TRUE(wide.body["detail"].get<std::string>().starts_with("Недостаточно прав: "));
    // The same head may invite an assistant, so the refusal above was about the role and not about
    // inviting.
    const NewMember narrow = invite_member(api, head, {{"roleCode", "assistant"}});
    EXPECT_GT(narrow.id, 0);
    // The administrator lacks the plan change the owner's role grants: an account with that role
    // can be neither made nor taken over by them.
    auto role =
        api.post("/api/v1/roles", {{"name", "Как владелец"}, {"copyFromRoleId", 1}}, owner());
    ASSERT_EQ(role.status, 201) << role.raw;
    // The code is chosen by the server, since the request gave only a name and the role to copy
    // from.
    const std::string code = role.body["code"];
    expect_detail(
        api.send("PATCH", kT + std::to_string(narrow.id) + "/role", {{"roleCode", code}}, admin()),
        403);
    // Only the owner can set this up: the administrator has just been refused the same role for
    // another member.
    const NewMember strong = invite_member(api, owner(), {{"roleCode", code}});
    // The answer to a reset carries the new password, so allowing it would let the administrator
    // sign in with wider rights than their own.
    expect_detail(
        api.post(kT + std::to_string(strong.id) + "/reset-password", json::object(), admin()), 403);
    expect_detail(
        api.send("PATCH", kT + std::to_string(strong.id) + "/active", {{"active", false}}, admin()),
        403);
}

// The lead and the session are created before the deletion, to show that the one outlives the
// member and the other does not.
TEST_F(Team, DeletedMemberIsGoneAndTheirRecordsStay) {
    const NewMember m = invite_member(api, owner());
    auto lead =
        api.post("/api/v1/leads", {{"contactName", "Клиент ушедшего"}, {"assignedManagerId", m.id}},
                 owner());
    ASSERT_EQ(lead.status, 201) << lead.raw;
    const std::string access = api.login(m.email, m.password)["accessToken"];

    EXPECT_EQ(api.send("DELETE", kT + std::to_string(m.id), nullptr, admin()).status, 204);
    EXPECT_TRUE(find_member(api, owner(), m.id).is_null());
    EXPECT_EQ(api.get("/api/v1/team/members", access).status, 401);
    // A deleted account answers 401, like an unknown one, whereas a blocked one answers 403.
    EXPECT_EQ(api.post("/api/v1/auth/login", {{"email", m.email}, {"password", m.password}}).status,
              401);
    // The lead stays, and its reference to the member is cleared instead of pointing to an account
    // that no longer exists.
    auto kept = api.get("/api/v1/leads/" + std::to_string(lead.body["id"].get<int>()), owner());
    ASSERT_EQ(kept.status, 200);
    EXPECT_TRUE(kept.body["assignedManagerId"].is_null());
    expect_detail(api.send("DELETE", kT + std::to_string(m.id), nullptr, admin()), 404);
}

TEST_F(Team, ContactsAreStoredAndTheOfficeHeadFollowsTheFlag) {
    const NewMember m = invite_member(api, owner());
    const std::string path = kT + std::to_string(m.id) + "/contacts";
    const json contacts = {{"firstName", "Лидия"},
                           {"lastName", "Королёва"},
                           {"phone", "+7 (918) 111-22-33"},
                           {"telegram", "@lidia"},
                           {"whatsApp", "+7 (918) 111-22-44"},
                           {"instagram", "@lidia.k"},
                           {"adminComment", "Новенькая"},
                           {"officeId", 3},
                           {"isOfficeHead", true}};
    auto r = api.send("PUT", path, contacts, owner());
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["displayName"], "Лидия Королёва");
    // Every value sent must come back unchanged. displayName was not sent: it is put together from
    // the first and last name.
    for (const auto& [key, value] : contacts.items()) EXPECT_EQ(r.body[key], value) << key;
    // The flag on the member and headUserId on the office are two views of one fact, so both sides
    // are checked after setting and after clearing it.
    EXPECT_EQ(api.get("/api/v1/offices/3", owner()).body["headUserId"], m.id);

    // Only the flag and the phone change. An explicit null clears the stored phone, and dropping
    // the flag leaves office 3 without a head.
    json plain = contacts;
    plain["isOfficeHead"] = false;
    plain["phone"] = nullptr;
    r = api.send("PUT", path, plain, owner());
    EXPECT_FALSE(r.body["isOfficeHead"].get<bool>());
    EXPECT_TRUE(r.body["phone"].is_null());
    EXPECT_TRUE(api.get("/api/v1/offices/3", owner()).body["headUserId"].is_null());

    // The first element is written out as std::pair because it fixes the type of the whole list;
    // the bare braces after it are converted to that type.
    for (const auto& [field, value] :
         {std::pair{"phone", json("12")}, {"officeId", json(999)}, {"isOfficeHead", json("да")}}) {
        json faulty = plain;
        faulty[field] = value;
        auto refused = api.send("PUT", path, faulty, owner());
        expect_detail(refused, 422);
        EXPECT_EQ(refused.body["errors"][0]["field"], field);
    }
    // Being a head without an office is a contradiction between two fields; the error is expected
    // on the flag, not on officeId.
    json headless = plain;
    headless["officeId"] = nullptr;
    headless["isOfficeHead"] = true;
    EXPECT_EQ(api.send("PUT", path, headless, owner()).body["errors"][0]["field"], "isOfficeHead");
}

TEST_F(Team, ContactsKeepTheNameTheMemberChose) {
    const NewMember m = invite_member(api, owner());
    const std::string path = kT + std::to_string(m.id) + "/contacts";
    const json renamed = {{"firstName", "Лидия"}, {"lastName", "Королёва"}};
    // Never chosen: the name follows the first and last name.
    EXPECT_EQ(api.send("PUT", path, renamed, admin()).body["displayName"], "Лидия Королёва");

    const std::string own = api.login(m.email, m.password)["accessToken"];
    // The member's current profile is read and sent back with the same values, so that only the
    // display name changes.
    json profile = api.get("/api/v1/profile", own).body;
    json chosen;
    for (const char* key : {"firstName", "lastName", "middleName", "jobTitle", "phone", "about",
                            "isPublicOnSite", "publicSlug"}) {
        chosen[key] = profile[key];
    }
    // Differs from the name built from first and last name, which marks it as the member's own
    // choice from now on.
    chosen["displayName"] = "Лида К.";
    ASSERT_EQ(api.send("PUT", "/api/v1/profile", chosen, own).status, 200);
    // A new last name would normally rebuild the display name. Here lastName changes to the new
    // value while the chosen name stays.
    json married = renamed;
    married["lastName"] = "Смирнова";
    auto r = api.send("PUT", path, married, admin());
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["displayName"], "Лида К.");
    EXPECT_EQ(r.body["lastName"], "Смирнова");
}

TEST_F(Team, JournalIsFedByTheMembersOwnActionsNewestFirst) {
    const NewMember m = invite_member(api, owner());
    const std::string access = api.login(m.email, m.password)["accessToken"];
    ASSERT_EQ(api.post("/api/v1/leads", {{"contactName", "Заявка из журнала"}}, access).status,
              201);
    auto r = api.get(kT + std::to_string(m.id) + "/activity", owner());
    ASSERT_EQ(r.status, 200) << r.raw;
    // Exactly two entries, the login and the new lead: the invitation was the owner's action and
    // does not appear here. Stopping on another size also keeps the indexing below within bounds.
    ASSERT_EQ(r.body.size(), 2u) << r.raw;
    EXPECT_EQ(r.body[0]["action"], "create");
    EXPECT_EQ(r.body[0]["entityType"], "lead");
    EXPECT_EQ(r.body[0]["title"], "Заявка из журнала");
    EXPECT_EQ(r.body[1]["action"], "login");
    EXPECT_TRUE(r.body[1]["entityType"].is_null());
    EXPECT_TRUE(r.body[1]["title"].is_null());
    // Equal times are allowed, because both actions may fall within the same unit of the clock;
    // the order is already proved by the entries themselves.
    EXPECT_GE(r.body[0]["occurredAt"], r.body[1]["occurredAt"]);
    // One's own journal needs no audit right.
    EXPECT_EQ(api.get(kT + std::to_string(m.id) + "/activity", access).status, 200);
}

TEST_F(Team, UnknownMembersAreNotFound) {
    // The owner sends every request, so a missing right cannot be what stops it and the unknown id
    // has to be. The first element spells out std::tuple to fix the type of the list for the
    // others.
    for (const auto& [method, path, body] :
         {std::tuple{"PATCH", "999999/role", json{{"roleCode", "viewer"}}},
          {"PATCH", "999999/active", json{{"active", false}}},
          {"POST", "999999/reset-password", json::object()},
          {"DELETE", "999999", json(nullptr)},
          {"PUT", "999999/contacts", json::object()},
          {"GET", "999999/activity", json(nullptr)}}) {
        expect_detail(api.send(method, kT + path, body, owner()), 404);
    }
}

}  // namespace
