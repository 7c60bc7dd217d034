// The lead list, a lead, and creating one.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "access_table.hpp"
#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

// Checks the lead API over HTTP from two sides: a table of roles against single requests, and
// longer tests that create leads and follow what happens to them. The tests sign in through
// token(email), look up ids with member_id(email) and send requests through api. Those that change
// a lead create their own first, and those that count leads read the total just before and compare
// the difference, so earlier tests do not upset the numbers. LeadReceiver extends the same fixture
// with parameters.
class Leads : public SharedServerTest {};

// The first value is the list path, which the creating rows below reuse as kLeads.list. The second
// is the JSON key that names the member a lead is assigned to.
const Records kLeads{"/api/v1/leads", "assignedManagerId"};
// Carries no assignedManagerId, so a row that posts it as it stands tests the right to create
// without touching the right to assign.
const json kNewLead = {{"contactName", "Проверка прав"}, {"source", "Manual"}};
// Works on a copy, so kNewLead stays without an assignee for the rows that need it so. A
// placeholder such as "{me}" goes into the body as plain text; nothing is resolved here.
json lead_for(const char* member) {
    json body = kNewLead;
    body["assignedManagerId"] = member;
    return body;
}

// Levels of leads.view: owner, admin, manager and viewer all; office heads and assistants their
// office; the trainee only her own. leads.create: the viewer none. leads.assign: office heads
// their office, realtors themselves, assistants and trainees nobody else.
const std::string kOne = "/api/v1/leads/";
// The rows call lead_for and read kLeads, kNewLead and kOne while the array is being initialised,
// so those constants must stay defined above it. Rows for a role come in pairs around the edge of
// its reach: the head reads {office} with 200 and {other} with 403. Seeing a lead does not imply
// changing it: the assistant reads {office} with 200 but gets 403 for commenting on it, and the
// trainee gets 403 for the status of even her {own} lead.
const AccessCase kLeadAccess[] = {
    list_row("OwnerListsAll", "owner@tvrl-demo.ru", kLeads, Scope::All),
    list_row("ManagerListsAll", "manager@tvrl-demo.ru", kLeads, Scope::All),
    list_row("ViewerListsAll", "viewer@tvrl-demo.ru", kLeads, Scope::All),
    list_row("HeadListsOffice", "head@tvrl-demo.ru", kLeads, Scope::Office),
    list_row("OtherHeadListsOffice", "volkov@tvrl-demo.ru", kLeads, Scope::Office),
    list_row("AssistantListsOffice", "lebedeva@tvrl-demo.ru", kLeads, Scope::Office),
    list_row("TraineeListsOwn", "orlova@tvrl-demo.ru", kLeads, Scope::Own),
    read_row("TraineeReadsOwn", "orlova@tvrl-demo.ru", kOne + "{own}", kLeads, 200),
    read_row("TraineeReadsNotOffice", "orlova@tvrl-demo.ru", kOne + "{office}", kLeads, 403),
    read_row("TraineeReadsNotOther", "orlova@tvrl-demo.ru", kOne + "{other}", kLeads, 403),
    read_row("HeadReadsOwn", "head@tvrl-demo.ru", kOne + "{own}", kLeads, 200),
    read_row("HeadReadsOffice", "head@tvrl-demo.ru", kOne + "{office}", kLeads, 200),
    read_row("HeadReadsNotOther", "head@tvrl-demo.ru", kOne + "{other}", kLeads, 403),
    read_row("AssistantReadsOffice", "lebedeva@tvrl-demo.ru", kOne + "{office}", kLeads, 200),
    read_row("AssistantReadsNotOther", "lebedeva@tvrl-demo.ru", kOne + "{other}", kLeads, 403),
    read_row("ManagerReadsOther", "manager@tvrl-demo.ru", kOne + "{other}", kLeads, 200),
    read_row("ViewerReadsOther", "viewer@tvrl-demo.ru", kOne + "{other}", kLeads, 200),
    write_row("ViewerCreatesNot", "viewer@tvrl-demo.ru", "POST", kLeads.list, kLeads, kNewLead,
              403),
    write_row("TraineeCreatesOwn", "orlova@tvrl-demo.ru", "POST", kLeads.list, kLeads,
              lead_for("{me}"), 201),
    write_row("TraineeAssignsNotOffice", "orlova@tvrl-demo.ru", "POST", kLeads.list, kLeads,
              lead_for("{office member}"), 403),
    write_row("ManagerAssignsNotOffice", "manager@tvrl-demo.ru", "POST", kLeads.list, kLeads,
              lead_for("{office member}"), 403),
    write_row("AssistantCreatesUnassigned", "lebedeva@tvrl-demo.ru", "POST", kLeads.list, kLeads,
              kNewLead, 201),
    write_row("AssistantAssignsNotOffice", "lebedeva@tvrl-demo.ru", "POST", kLeads.list, kLeads,
              lead_for("{office member}"), 403),
    write_row("HeadAssignsOffice", "head@tvrl-demo.ru", "POST", kLeads.list, kLeads,
              lead_for("{office member}"), 201),
    write_row("HeadAssignsNotOther", "head@tvrl-demo.ru", "POST", kLeads.list, kLeads,
              lead_for("{other member}"), 403),
    write_row("OwnerAssignsOther", "owner@tvrl-demo.ru", "POST", kLeads.list, kLeads,
              lead_for("{other member}"), 201),
    // Status: realtors their own leads, office heads their office, the viewer nothing.
    write_row("ViewerChangesStatusNot", "viewer@tvrl-demo.ru", "PATCH", kOne + "{other}/status",
              kLeads, {{"status", "InProgress"}}, 403),
    write_row("ManagerChangesOwnStatus", "manager@tvrl-demo.ru", "PATCH", kOne + "{own}/status",
              kLeads, {{"status", "InProgress"}}, 200),
    write_row("ManagerChangesStatusNotOffice", "manager@tvrl-demo.ru", "PATCH",
              kOne + "{office}/status", kLeads, {{"status", "InProgress"}}, 403),
    write_row("HeadChangesOfficeStatus", "head@tvrl-demo.ru", "PATCH", kOne + "{office}/status",
              kLeads, {{"status", "InProgress"}}, 200),
    write_row("HeadChangesStatusNotOther", "head@tvrl-demo.ru", "PATCH", kOne + "{other}/status",
              kLeads, {{"status", "InProgress"}}, 403),
    write_row("TraineeChangesStatusNot", "orlova@tvrl-demo.ru", "PATCH", kOne + "{own}/status",
              kLeads, {{"status", "InProgress"}}, 403),
    // Assignment: the right over the lead and over the member who receives it.
    write_row("ViewerAssignsNot", "viewer@tvrl-demo.ru", "PATCH", kOne + "{other}/assign", kLeads,
              {{"managerId", "{me}"}}, 403),
    write_row("ManagerKeepsOwnLead", "manager@tvrl-demo.ru", "PATCH", kOne + "{own}/assign", kLeads,
              {{"managerId", "{me}"}}, 200),
    write_row("ManagerHandsOverNot", "manager@tvrl-demo.ru", "PATCH", kOne + "{own}/assign", kLeads,
              {{"managerId", "{office member}"}}, 403),
    write_row("ManagerTakesNotOffice", "manager@tvrl-demo.ru", "PATCH", kOne + "{office}/assign",
              kLeads, {{"managerId", "{me}"}}, 403),
    write_row("HeadTakesOfficeLead", "head@tvrl-demo.ru", "PATCH", kOne + "{office}/assign", kLeads,
              {{"managerId", "{me}"}}, 200),
    write_row("HeadHandsOverNotOther", "head@tvrl-demo.ru", "PATCH", kOne + "{own}/assign", kLeads,
              {{"managerId", "{other member}"}}, 403),
    write_row("HeadAssignsNotOtherLead", "head@tvrl-demo.ru", "PATCH", kOne + "{other}/assign",
              kLeads, {{"managerId", "{me}"}}, 403),
    // Unassigned leads wait for the office heads, who see and hand them out; a member who reaches
    // only their own leads does not reach them.
    read_row("HeadReadsUnassigned", "volkov@tvrl-demo.ru", kOne + "{unassigned}", kLeads, 200),
    read_row("AssistantReadsUnassigned", "lebedeva@tvrl-demo.ru", kOne + "{unassigned}", kLeads,
             200),
    read_row("TraineeReadsNotUnassigned", "orlova@tvrl-demo.ru", kOne + "{unassigned}", kLeads,
             403),
    write_row("HeadChangesUnassignedStatus", "head@tvrl-demo.ru", "PATCH",
              kOne + "{unassigned}/status", kLeads, {{"status", "InProgress"}}, 200),
    write_row("ManagerChangesNotUnassignedStatus", "manager@tvrl-demo.ru", "PATCH",
              kOne + "{unassigned}/status", kLeads, {{"status", "InProgress"}}, 403),
    // Comments: whoever may edit the lead.
    write_row("ViewerCommentsNot", "viewer@tvrl-demo.ru", "POST", kOne + "{other}/activities",
              kLeads, {{"text", "Просто смотрю"}}, 403),
    write_row("AssistantCommentsNot", "lebedeva@tvrl-demo.ru", "POST", kOne + "{office}/activities",
              kLeads, {{"text", "Помогаю"}}, 403),
    write_row("ManagerCommentsOwn", "manager@tvrl-demo.ru", "POST", kOne + "{own}/activities",
              kLeads, {{"text", "Перезвонил клиенту"}}, 201),
    write_row("ManagerCommentsNotOther", "manager@tvrl-demo.ru", "POST",
              kOne + "{other}/activities", kLeads, {{"text", "Чужая заявка"}}, 403),
    write_row("HeadCommentsOffice", "head@tvrl-demo.ru", "POST", kOne + "{office}/activities",
              kLeads, {{"text", "Проверила"}}, 201),
};
// Runs the AccessTable tests once per row, so a new row needs no change here. GoogleTest requires
// the names from access_case_name to be unique within the suite and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Leads, AccessTable, ::testing::ValuesIn(kLeadAccess), access_case_name);

// --- paging and filters ---

TEST_F(Leads, PagesPartitionTheListAndAgreeOnTheTotal) {
    // The owner lists all leads, so the total here is not narrowed by a role.
    const std::string t = token("owner@tvrl-demo.ru");
    auto first = api.get("/api/v1/leads?page=1&pageSize=20", t);
    ASSERT_EQ(first.status, 200);
    const auto total = first.body["total"].get<std::size_t>();
    // With at least 100 leads the loop below walks five pages or more, so paging is really
    // exercised.
    EXPECT_GE(total, 100u);
    // A set drops repeated ids. Its size can match the total at the end only if no lead turned up
    // on two pages and none was left out.
    std::set<std::int64_t> seen;
    // (page - 1) * 20 is the number of leads before this page. With a total of 45 the pages 1, 2
    // and 3 start at 0, 20 and 40, and page 4 would start at 60, so the loop stops. With exactly
    // 40 it stops after page 2 and asks for no empty page.
    for (std::size_t page = 1; (page - 1) * 20 < total; ++page) {
        auto r = api.get("/api/v1/leads?page=" + std::to_string(page) + "&pageSize=20", t);
        // Fatal on a mismatch, because the expected page size below is worked out from the first
        // total.
        ASSERT_EQ(r.body["total"], total);
        // Full pages hold 20 and the last one the rest: for a total of 45, page 3 expects min(20,
        // 45 - 40) = 5. The loop condition keeps the unsigned subtraction above zero.
        EXPECT_EQ(r.body["items"].size(), std::min<std::size_t>(20, total - (page - 1) * 20));
        for (const auto& item : r.body["items"]) seen.insert(item["id"].get<std::int64_t>());
    }
    EXPECT_EQ(seen.size(), total);
    // A page past the end is an empty list that still reports the full total, not a refusal as for
    // page=0.
    auto beyond = api.get("/api/v1/leads?page=1000&pageSize=20", t);
    EXPECT_EQ(beyond.body["items"].size(), 0u);
    EXPECT_EQ(beyond.body["total"], total);
}

// The total without filters is the yardstick. A filter that is set must give fewer leads than that
// but at least one, and blank filters must give exactly that number.
TEST_F(Leads, FiltersNarrowTheListAndEmptyFiltersAreIgnored) {
    const std::string t = token("owner@tvrl-demo.ru");
    const std::int64_t manager = member_id("manager@tvrl-demo.ru");
    const auto all = api.get("/api/v1/leads?pageSize=100", t).body["total"];
    struct Case {
        std::string query;
        std::string key;
        json value;  // null: the filter is unset and the total is the full one
    };
    // The manager's id goes into the query as digits but is compared with the JSON as a number.
    // The last row sends both keys with nothing after the equals sign, which must count as not
    // filtering.
    const Case cases[] = {
        {"status=New", "status", "New"},
        {"status=Won", "status", "Won"},
        {"manager=" + std::to_string(manager), "assignedManagerId", manager},
        {"source=Avito", "source", "Avito"},
        {"status=&manager=", "", nullptr},
    };
    for (const auto& c : cases) {
        auto r = api.get("/api/v1/leads?pageSize=100&" + c.query, t);
        ASSERT_EQ(r.status, 200) << c.query;
        // Has to come before the other checks: this row has no key to compare, and its total is
        // meant to equal the full one, which the EXPECT_LT below would reject.
        if (c.value.is_null()) {
            EXPECT_EQ(r.body["total"], all) << c.query;
            continue;
        }
        // Without a match the loop over the items would pass with nothing checked.
        EXPECT_GT(r.body["total"].get<int>(), 0) << c.query;
        // A server that ignored the filter would return the full total and fail here, even if the
        // first page happened to fit.
        EXPECT_LT(r.body["total"], all) << c.query;
        for (const auto& item : r.body["items"]) EXPECT_EQ(item[c.key], c.value) << c.query;
    }
}

TEST_F(Leads, ScopedViewShowsOnlyOwnLeads) {
    const std::string email = "orlova@tvrl-demo.ru";  // trainee: own records only
    const std::int64_t me = member_id(email);
    auto r = api.get("/api/v1/leads?pageSize=100", token(email));
    ASSERT_EQ(r.status, 200) << r.raw;
    // An empty list would satisfy the loop below without proving anything, so the trainee must
    // have at least one lead.
    ASSERT_GT(r.body["total"].get<int>(), 0);
    for (const auto& item : r.body["items"]) EXPECT_EQ(item["assignedManagerId"], me);
}

TEST_F(Leads, BadQueryValuesAreRefused) {
    const std::string t = token("owner@tvrl-demo.ru");
    // The values sit close to accepted ones. "source=avito" differs from the working filter
    // "source=Avito" only in case, pageSize=1000 is refused where 100 is accepted elsewhere, and
    // "manager=0" is an error although an empty "manager=" is ignored.
    for (const char* query : {"page=0", "page=abc", "pageSize=1000", "pageSize=-5", "status=Bogus",
                              "manager=x", "manager=0", "source=avito"}) {
        expect_detail(api.get(std::string("/api/v1/leads?") + query, t), 400);
    }
}

// --- creation, validation and permissions ---

TEST_F(Leads, CreatedLeadIsListedWithItsHistoryAndClient) {
    const std::string t = token("manager@tvrl-demo.ru");
    // Only the total matters here, so one item per page is enough.
    const auto before = api.get("/api/v1/leads?pageSize=1", t).body["total"].get<int>();
    // The explicit nulls for email and objectId must be accepted like fields left out. The manager
    // assigns the lead to himself, which is as far as his right to assign goes.
    auto r = api.post("/api/v1/leads",
                      {{"contactName", "Тестовый Клиент"},
                       {"phone", "+7 (912) 345-67-89"},
                       {"email", nullptr},
                       {"message", "Нужна двушка"},
                       {"source", "Manual"},
                       {"objectId", nullptr},
                       {"consentGiven", true},
                       {"assignedManagerId", member_id("manager@tvrl-demo.ru")}},
                      t);
    ASSERT_EQ(r.status, 201) << r.raw;
    EXPECT_EQ(r.body["status"], "New");
    // The request names no client, so the id must have been supplied by the server while creating
    // the lead.
    EXPECT_TRUE(r.body["clientId"].is_number_integer());
    EXPECT_FALSE(r.body["activities"].empty());
    EXPECT_EQ(api.get("/api/v1/leads?pageSize=1", t).body["total"], before + 1);
    // Reads the lead again by its id, so that the name is checked as stored and not just as echoed
    // by the creating request.
    auto again = api.get("/api/v1/leads/" + std::to_string(r.body["id"].get<int>()), t);
    EXPECT_EQ(again.body["contactName"], "Тестовый Клиент");
}

TEST_F(Leads, InvalidLeadIsRefusedWithEveryFieldError) {
    // Each of the six fields is wrong in its own way: a blank name, an unfinished phone number, an
    // address without @, an unknown source, text where a boolean belongs and a member id that must
    // not be accepted.
    auto r = api.post("/api/v1/leads",
                      {{"contactName", "  "},
                       {"phone", "+7 (912"},
                       {"email", "no-at-sign"},
                       {"source", "Pigeon"},
                       {"consentGiven", "yes"},
                       {"assignedManagerId", 999999}},
                      token("owner@tvrl-demo.ru"));
    expect_detail(r, 422);
    // Comparing sets demands all six fields and no others, while leaving the order of the errors
    // free. A server that stopped at the first fault would return one field and fail.
    std::set<std::string> fields;
    for (const auto& e : r.body["errors"]) {
        fields.insert(e["field"].get<std::string>());
        EXPECT_TRUE(e["message"].is_string());
    }
    EXPECT_EQ(fields, (std::set<std::string>{"contactName", "phone", "email", "source",
                                             "consentGiven", "assignedManagerId"}));
    // The detail is text for people, so it must contain the field's Russian label and not just the
    // JSON key.
    EXPECT_NE(r.body["detail"].get<std::string>().find("«Имя клиента»"), std::string::npos);
}

TEST_F(Leads, TextLimitsCountCharactersNotBytes) {
    const std::string t = token("owner@tvrl-demo.ru");
    // The letter takes two bytes in UTF-8, so 200 of them make 400 bytes. A limit counted in bytes
    // would refuse the name that has to pass.
    auto name_of = [](int letters) {
        std::string name;
        for (int i = 0; i < letters; ++i) name += "Ж";
        return name;
    };
    // Tests both sides of the limit: 200 characters are created, 201 are refused. The first
    // element spells out std::pair to give the list its element type, and the second is converted
    // to it.
    for (auto [letters, status] : {std::pair{200, 201}, {201, 422}}) {
        EXPECT_EQ(api.post("/api/v1/leads", {{"contactName", name_of(letters)}}, t).status, status)
            << letters;
    }
}

TEST_F(Leads, WritesBeyondTheRoleAreRefused) {
    // Names no manager, so the viewer's refusal comes from the missing right to create, not from
    // an assignment. The trainee's case adds the owner as manager, because creating alone would be
    // allowed to her.
    const json lead = {{"contactName", "Кто-то"}, {"source", "Manual"}};
    json handed_over = lead;
    handed_over["assignedManagerId"] = member_id("owner@tvrl-demo.ru");
    struct Case {
        const char* email;
        json body;
    };
    const Case cases[] = {
        {"viewer@tvrl-demo.ru", lead},  // may only look
        // a trainee may create leads for themselves but not hand them to someone else
        {"orlova@tvrl-demo.ru", handed_over},
    };
    for (const auto& c : cases) {
        auto r = api.post("/api/v1/leads", c.body, token(c.email));
        expect_detail(r, 403);
        EXPECT_NE(r.body["detail"].get<std::string>().find("Недостаточно прав"), std::string::npos)
            << c.email;
    }
    // The viewer can still read the list, so the refusals above concern writing and not the
    // account as a whole.
    EXPECT_EQ(api.get("/api/v1/leads", token("viewer@tvrl-demo.ru")).status, 200);
}

// A lead left without a manager goes to its creator when the creator could not reach it
// unassigned; an office head's stays in the queue they hand out.
TEST_F(Leads, AnUnassignedLeadIsTheCreatorsUnlessTheyHandOutTheQueue) {
    struct Case {
        const char* email;
        bool creators;
    };
    for (const auto& c : {Case{"manager@tvrl-demo.ru", true}, Case{"lebedeva@tvrl-demo.ru", true},
                          Case{"head@tvrl-demo.ru", false}, Case{"owner@tvrl-demo.ru", false}}) {
        SCOPED_TRACE(c.email);
        const std::string t = token(c.email);
        const auto r = api.post("/api/v1/leads", {{"contactName", "Без менеджера"}}, t);
        ASSERT_EQ(r.status, 201) << r.raw;
        // Both branches are wrapped in json because the conditional operator needs a common type
        // for an id and a null.
        EXPECT_EQ(r.body["assignedManagerId"],
                  c.creators ? json(member_id(c.email)) : json(nullptr));
        const std::string path = "/api/v1/leads/" + std::to_string(r.body["id"].get<int>());
        // Whichever way the lead was assigned, its creator must still be able to open it. This is
        // what the fallback to the creator is for.
        EXPECT_EQ(api.get(path, t).status, 200);
        // Building a std::string makes this compare the text. Two const char* would be compared by
        // address.
        if (c.email != std::string("lebedeva@tvrl-demo.ru")) {  // the assistant edits no lead
            EXPECT_EQ(api.send("PATCH", path + "/status", {{"status", "InProgress"}}, t).status,
                      200);
        }
    }
}

// A returning client is linked only where the creator already sees the client; the same number
// written with 8 or with +7 is the same client.
TEST_F(Leads, ALeadLinksOnlyAClientTheCreatorMaySee) {
    // Creates a lead and returns the client the server linked to it, so two calls can be compared
    // by client id. The status check is an EXPECT because ASSERT macros return without a value,
    // which a lambda returning an id does not allow. After a failed creation the missing clientId
    // makes get throw, which ends the test.
    const auto lead = [&](const char* email, const char* phone, std::int64_t manager) {
        auto r = api.post("/api/v1/leads",
                          {{"contactName", "Вернувшийся клиент"},
                           {"phone", phone},
                           {"assignedManagerId", manager}},
                          token(email));
        EXPECT_EQ(r.status, 201) << r.raw;
        return r.body["clientId"].get<std::int64_t>();
    };
    const std::int64_t first =
        lead("owner@tvrl-demo.ru", "+7 (999) 402-17-35", member_id("novikova@tvrl-demo.ru"));
    // Novikova's office: the same client, however the number is written.
    EXPECT_EQ(lead("volkov@tvrl-demo.ru", "8 (999) 402-17-35", member_id("volkov@tvrl-demo.ru")),
              first);
    // Another office: a client of its own, and the first one's card stays closed.
    const std::int64_t elsewhere =
        lead("head@tvrl-demo.ru", "8 999 402 17 35", member_id("head@tvrl-demo.ru"));
    // The head may assign to herself, but the existing client belongs to an office she does not
    // see. Reusing it would open that client's card to her, so the same number must yield a second
    // client.
    EXPECT_NE(elsewhere, first);
    const std::string head = token("head@tvrl-demo.ru");
    EXPECT_EQ(api.get("/api/v1/clients/" + std::to_string(elsewhere), head).status, 200);
    expect_detail(api.get("/api/v1/clients/" + std::to_string(first), head), 403);

    // Left in the queue, which the heads of every office see, a lead links no client of one
    // office: the other office's head still cannot open the card.
    const std::string other_head = token("volkov@tvrl-demo.ru");
    // Establishes that the card is closed before the queued lead exists. The same request after it
    // then shows that the new lead did not open the card.
    expect_detail(api.get("/api/v1/clients/" + std::to_string(elsewhere), other_head), 403);
    auto queued = api.post("/api/v1/leads",
                           {{"contactName", "Вернувшийся клиент"},
                            {"phone", "+7 999 402-17-35"},
                            {"assignedManagerId", nullptr}},
                           head);
    ASSERT_EQ(queued.status, 201) << queued.raw;
    EXPECT_EQ(queued.body["assignedManagerId"], nullptr);
    // The head can see her own client with this number, so visibility to the creator alone would
    // allow the link. It must still be withheld, because heads of other offices see the queue.
    EXPECT_NE(queued.body["clientId"].get<std::int64_t>(), elsewhere);
    expect_detail(api.get("/api/v1/clients/" + std::to_string(elsewhere), other_head), 403);

    // Handed to another office by someone who sees every office, a lead links no client known
    // only in the first: whoever sees it there would be shown that client's card.
    const std::int64_t known_there =
        lead("head@tvrl-demo.ru", "+7 999 555-01-02", member_id("head@tvrl-demo.ru"));
    const std::int64_t handed =
        lead("owner@tvrl-demo.ru", "8 999 555 01 02", member_id("volkov@tvrl-demo.ru"));
    EXPECT_NE(handed, known_there);
    expect_detail(api.get("/api/v1/clients/" + std::to_string(known_there), other_head), 403);
}

// --- working a lead: status, manager, comments, all in its history ---

// A fresh lead of the manager's, so that changing it disturbs no other test.
json own_lead(ApiClient& api, const std::string& t, std::int64_t manager) {
    auto r = api.post(
        "/api/v1/leads",
        {{"contactName", "Лид для истории"}, {"source", "Phone"}, {"assignedManagerId", manager}},
        t);
    // An EXPECT, since ASSERT macros cannot be used in a function that returns a value. A caller
    // therefore carries on with whatever body came back.
    EXPECT_EQ(r.status, 201) << r.raw;
    return r.body;
}

TEST_F(Leads, ChangesAreWrittenIntoTheHistoryNewestFirstWithTheirAuthor) {
    const std::string t = token("manager@tvrl-demo.ru");
    const std::int64_t me = member_id("manager@tvrl-demo.ru");
    // Creating with a manager already leaves two events, the creation and then the assignment.
    // They are the two oldest entries expected below.
    const json lead = own_lead(api, t, me);
    EXPECT_EQ(lead["status"], "New");  // whatever the body says, a new lead starts as new
    const std::string path = "/api/v1/leads/" + std::to_string(lead["id"].get<int>());

    const auto changed = api.send("PATCH", path + "/status", {{"status", "InProgress"}}, t);
    ASSERT_EQ(changed.status, 200) << changed.raw;
    // The text is sent with spaces around it and expected in the history without them.
    ASSERT_EQ(api.post(path + "/activities", {{"text", "  Договорились о показе  "}}, t).status,
              201);
    // The same status again changes nothing and records nothing.
    ASSERT_EQ(api.send("PATCH", path + "/status", {{"status", "InProgress"}}, t).status, 200);
    // An empty managerId takes the lead away from its manager. He may give up his own lead this
    // way although he may not hand it to a colleague.
    ASSERT_EQ(api.send("PATCH", path + "/assign", {{"managerId", ""}}, t).status, 200);
    // Given away, the lead is no longer the realtor's to change.
    expect_detail(api.send("PATCH", path + "/status", {{"status", "Won"}}, t), 403);

    // The manager can still read the lead after giving it up, because his right to view covers all
    // leads while his right to change covers his own.
    auto r = api.get(path, t);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["status"], "InProgress");
    EXPECT_TRUE(r.body["assignedManagerId"].is_null());
    const json& history = r.body["activities"];
    struct Expected {
        std::string type;
        std::string text;
    };
    // Five entries, newest first: two from creation, then one each for the status, the comment and
    // the removal of the manager. The repeated status and the refused change to Won must not
    // appear.
    const Expected expected[] = {
        {"Назначение · Иван Смирнов", "Ответственный снят"},
        {"Комментарий · Иван Смирнов", "Договорились о показе"},
        {"Статус · Иван Смирнов", "Статус изменён на «В работе»"},
        {"Назначение · Иван Смирнов", "Ответственный: Иван Смирнов"},
        {"Создана · Иван Смирнов", "Заявка внесена вручную"},
    };
    // Must be fatal: the loop runs over history.size() and uses the same index for expected, so a
    // longer history would read past the array.
    ASSERT_EQ(history.size(), std::size(expected)) << history.dump();
    for (std::size_t i = 0; i < history.size(); ++i) {
        EXPECT_EQ(history[i]["type"], expected[i].type) << i;
        EXPECT_EQ(history[i]["text"], expected[i].text) << i;
        EXPECT_EQ(history[i]["author"], "Иван Смирнов") << i;
        if (i > 0) {
            // Equality is allowed because changes made in quick succession may carry the same
            // time.
            EXPECT_LE(history[i]["at"], history[i - 1]["at"]) << i;
        }
    }
    EXPECT_TRUE(history[0]["at"].get<std::string>().ends_with("Z"));
}

TEST_F(Leads, AssignmentTakesTheMembersIdAsDigitsOrEmpty) {
    const std::string t = token("owner@tvrl-demo.ru");
    const std::int64_t manager = member_id("manager@tvrl-demo.ru");
    const json lead = own_lead(api, t, member_id("owner@tvrl-demo.ru"));
    const std::string path = "/api/v1/leads/" + std::to_string(lead["id"].get<int>());
    struct Case {
        json value;
        int status;
        json stored;  // the manager afterwards; ignored for refusals
    };
    // The rows run in order on one lead, each starting from what the last successful one left. The
    // empty value comes between the two assignments to the manager, so the second, sent as a
    // number instead of digits, has a visible effect. The suspended member does exist but is
    // refused with 422 just like the unknown id.
    const Case cases[] = {
        {std::to_string(manager), 200, manager},
        {"", 200, nullptr},
        {manager, 200, manager},
        {"12abc", 422, nullptr},
        {"-3", 422, nullptr},
        {"999999", 422, nullptr},
        {std::to_string(member_id("kuznetsov@tvrl-demo.ru")), 422, nullptr},  // suspended
    };
    for (const auto& c : cases) {
        auto r = api.send("PATCH", path + "/assign", {{"managerId", c.value}}, t);
        // A refusal is checked for its status and detail only; the lead is not read again, so
        // stored does not matter in those rows.
        if (c.status != 200) {
            expect_detail(r, c.status);
            continue;
        }
        ASSERT_EQ(r.status, 200) << c.value << r.raw;
        // Asks for the lead anew, which checks the stored manager and not merely the answer to the
        // change.
        EXPECT_EQ(api.get(path, t).body["assignedManagerId"], c.stored) << c.value;
    }
}

TEST_F(Leads, FaultyChangesAreRefusedAndChangeNothing) {
    const std::string t = token("owner@tvrl-demo.ru");
    const json lead = own_lead(api, t, member_id("owner@tvrl-demo.ru"));
    const std::string path = "/api/v1/leads/" + std::to_string(lead["id"].get<int>());
    // Takes the count as it is after creation, so the test does not depend on how many events
    // creating a lead records.
    const std::size_t events = api.get(path, t).body["activities"].size();
    struct Case {
        const char* method;
        std::string path;
        json body;
        int status;
    };
    // The first four rows send a faulty body to an existing lead and expect 422. The last three
    // send a valid body to a lead that does not exist and expect 404. json::object() is spelled
    // out because a bare {} would make the body null instead of an empty object.
    const Case cases[] = {
        {"PATCH", path + "/status", {{"status", "Closed"}}, 422},
        {"PATCH", path + "/status", json::object(), 422},
        {"POST", path + "/activities", {{"text", "   "}}, 422},
        {"POST", path + "/activities", {{"text", 42}}, 422},
        {"PATCH", "/api/v1/leads/999999/status", {{"status", "Won"}}, 404},
        {"POST", "/api/v1/leads/999999/activities", {{"text", "Нет такой"}}, 404},
        {"PATCH", "/api/v1/leads/999999/assign", {{"managerId", ""}}, 404},
    };
    for (const auto& c : cases) expect_detail(api.send(c.method, c.path, c.body, t), c.status);
    // Read once after all the refused requests: an unchanged status and the same number of events
    // show that none of them left a trace.
    auto after = api.get(path, t).body;
    EXPECT_EQ(after["status"], "New");
    EXPECT_EQ(after["activities"].size(), events);
}

TEST_F(Leads, StatusChangeMovesTheDashboardAndTheFilteredList) {
    const std::string t = token("manager@tvrl-demo.ru");
    // Created before the figures are taken, so it is already counted as new and the change of
    // status has something to move.
    const json lead = own_lead(api, t, member_id("manager@tvrl-demo.ru"));
    const std::string path = "/api/v1/leads/" + std::to_string(lead["id"].get<int>());
    // Copies kpis out of the temporary response, then returns the new and in-progress counts as a
    // pair from one request, so both belong to the same moment.
    auto figures = [&] {
        const json kpis = api.get("/api/v1/dashboard", t).body["kpis"];
        return std::pair{kpis["myNewLeads"].get<int>(), kpis["myInProgressLeads"].get<int>()};
    };
    const auto before = figures();
    const auto in_progress =
        api.get("/api/v1/leads?status=InProgress&pageSize=1", t).body["total"].get<int>();
    ASSERT_EQ(api.send("PATCH", path + "/status", {{"status", "InProgress"}}, t).status, 200);
    const auto after = figures();
    // The lead must leave one count and enter the other. With 5 new and 3 in progress before, the
    // dashboard has to show 4 and 4.
    EXPECT_EQ(after.first, before.first - 1);
    EXPECT_EQ(after.second, before.second + 1);
    EXPECT_EQ(api.get("/api/v1/leads?status=InProgress&pageSize=1", t).body["total"],
              in_progress + 1);
}

}  // namespace

// A member who holds the right to assign but hands a lead beyond its reach is told why, not that
// the right is missing; one without the right is told which right.
struct ReceiverCase {
    // The email of the member who tries to assign.
    const char* who;
    const char* receiver;  // "office" or "other": a member of the assigner's office or of another
    // The whole detail text, compared for equality, so a changed wording on the server has to be
    // changed here too.
    const char* text;
};

// Takes the parameter through WithParamInterface, which leaves Leads itself free of parameters and
// usable with TEST_F.
class LeadReceiver : public Leads, public ::testing::WithParamInterface<ReceiverCase> {};

TEST_P(LeadReceiver, RefusalNamesTheReason) {
    const ReceiverCase c = GetParam();
    const std::string email = c.who;
    const std::int64_t me = member_id(email);
    auto db = sample_db();
    // The office is looked up and not written into the case, since the receiver is chosen relative
    // to it.
    const auto office = db.integer("SELECT office_id FROM users WHERE id = ?", {me});
    ASSERT_TRUE(office);
    // Only one of these two operators is joined into the SQL text; the ids are bound as
    // parameters.
    const std::string same = std::string(c.receiver) == "office" ? "=" : "<>";
    // Leaves out the assigner, to whom a manager may assign, and suspended members, whose
    // assignment is refused with 422 and would hide the 403 wanted here. Members without an office
    // match neither operator, as SQL comparisons with NULL are not true. The ordering makes the
    // choice repeatable.
    const auto receiver = db.integer("SELECT id FROM users WHERE office_id " + same +
                                         " ? AND id <> ? AND status <> 'Suspended' ORDER BY id "
                                         "LIMIT 1",
                                     {*office, me});
    // One of the assigner's own leads, so the right over the lead is given and the receiver is
    // left as the reason for refusal.
    const auto lead =
        db.integer("SELECT id FROM leads WHERE assigned_manager_id = ? ORDER BY id LIMIT 1", {me});
    // Both ids are dereferenced below, so the test stops here if the data holds no suitable member
    // or lead.
    ASSERT_TRUE(receiver && lead);
    auto r = api.send("PATCH", "/api/v1/leads/" + std::to_string(*lead) + "/assign",
                      {{"managerId", std::to_string(*receiver)}}, token(email));
    EXPECT_EQ(r.status, 403) << r.raw;
    EXPECT_EQ(r.body["detail"], c.text) << r.raw;
}

// The head's right covers her office, so a member of another office is out of reach. The manager's
// right covers only himself, so even a colleague from his own office is refused, with a different
// text. Without a name function GoogleTest numbers the cases 0 and 1 in this order.
INSTANTIATE_TEST_SUITE_P(
    Leads, LeadReceiver,
    ::testing::Values(
        ReceiverCase{"head@tvrl-demo.ru", "other",
                     "Недостаточно прав: сотрудник из другого офиса, а право «Заявки — "
                     "Назначение» действует только в вашем офисе."},
        ReceiverCase{"manager@tvrl-demo.ru", "office",
                     "Недостаточно прав: право «Заявки — Назначение» позволяет назначать только "
                     "себя."}));
