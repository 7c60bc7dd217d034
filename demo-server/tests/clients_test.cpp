// The client list with its search, a client's card with their leads, and editing a client.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "access_table.hpp"
#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

// Covers the client list with its search, the client card, and editing. Clients are not created
// directly: a new lead brings its client along, and the card is then read by the id in the lead's
// answer. Tests that need known names and numbers make their own clients this way, because the
// server and its data are shared. Search results are compared as sets of ids, so other clients may
// be present without disturbing a test.
class Clients : public SharedServerTest {};

// A client is reached through the leads: {own}/{office}/{other} name the client of such a lead.
const Records kClientsOfLeads{"/api/v1/leads", "assignedManagerId", "clientId"};
const std::string kOne = "/api/v1/clients/";
// The name is acceptable in itself, so the rows that use it are refused for the missing right and
// not for the content.
const json kRename = {{"name", "Без права"}};
// The same lead-based rule is tried from both sides: a trainee reaches the client of an own lead
// but not another member's, while a viewer reads any of them. The last three rows show that seeing
// a client does not include the right to edit it.
const AccessCase kClientAccess[] = {
    read_row("TraineeReadsOwnClient", "orlova@tvrl-demo.ru", kOne + "{own}", kClientsOfLeads, 200),
    read_row("TraineeReadsNotOtherClient", "orlova@tvrl-demo.ru", kOne + "{other}", kClientsOfLeads,
             403),
    read_row("HeadReadsOfficeClient", "head@tvrl-demo.ru", kOne + "{office}", kClientsOfLeads, 200),
    read_row("ViewerReadsOtherClient", "viewer@tvrl-demo.ru", kOne + "{other}", kClientsOfLeads,
             200),
    write_row("ViewerEditsClientNot", "viewer@tvrl-demo.ru", "PUT", kOne + "{other}",
              kClientsOfLeads, kRename, 403),
    write_row("AssistantEditsClientNot", "lebedeva@tvrl-demo.ru", "PUT", kOne + "{office}",
              kClientsOfLeads, kRename, 403),
    write_row("TraineeEditsClientNot", "orlova@tvrl-demo.ru", "PUT", kOne + "{own}",
              kClientsOfLeads, kRename, 403),
};
INSTANTIATE_TEST_SUITE_P(Clients, AccessTable, ::testing::ValuesIn(kClientAccess),
                         access_case_name);

// A client of our own through a new lead, so that editing disturbs no other test.
json new_client(ApiClient& api, const std::string& t, const std::string& name,
                const std::string& phone) {
    auto lead = api.post("/api/v1/leads",
                         {{"contactName", name},
                          {"phone", phone},
                          {"assignedManagerId", nullptr},
                          {"source", "Manual"}},
                         t);
    EXPECT_EQ(lead.status, 201) << lead.raw;
    // The lead's answer is used only for clientId, and the card supplies the rest. The token must
    // therefore belong to someone who may both create leads and read the client.
    auto client = api.get(kOne + std::to_string(lead.body["clientId"].get<int>()), t);
    EXPECT_EQ(client.status, 200) << client.raw;
    return client.body;
}

// Returns the ids that a search finds. It reads a single page of 100, and the check of total
// against the set makes a broader search fail instead of being silently cut short.
std::set<std::int64_t> found(ApiClient& api, const std::string& t, const std::string& q) {
    std::set<std::int64_t> ids;
    // The search texts contain blanks, plus signs and brackets, so they go through query_value
    // before joining the URL.
    auto r = api.get("/api/v1/clients?pageSize=100&q=" + query_value(q), t);
    EXPECT_EQ(r.status, 200) << q << r.raw;
    for (const auto& c : r.body["items"]) ids.insert(c["id"].get<std::int64_t>());
    EXPECT_EQ(r.body["total"].get<std::size_t>(), ids.size()) << q;
    return ids;
}

TEST_F(Clients, SearchFindsNamesWithoutCaseAndPhonesByAnyRunOfDigits) {
    const std::string t = token("owner@tvrl-demo.ru");
    // In digits the two numbers are 79185573190 and 78619185500. Both contain 91855, once near the
    // start and once in the middle, which lets the cases below tell a match anywhere from a match
    // at the start.
    const auto id = new_client(api, t, "Ярослава Ёлкина", "+7 (918) 557-31-90")["id"];
    const auto other = new_client(api, t, "Пётр Щукин", "+7 (861) 918-55-00")["id"];
    // Each query states its expectation for both clients, so a search that finds too much fails
    // just like one that finds too little.
    struct Case {
        std::string q;
        bool finds_first, finds_second;
    };
    // A leading 8 stands for +7: "8 861 918" is read as 7861918, which begins the second number.
    // Without a prefix the digits may lie anywhere, so "3190" matches the end of the first.
    const Case cases[] = {
        {"918 55", true, true},      // as typed, with a blank
        {"(918) 557", true, false},  // as the mask writes it
        {"+7 918 557-31-90", true, false},
        {"8 918 557-31-90", true, false},  // 8 dialled for +7 at home
        {"8918557", true, false},
        {"8 861 918", false, true},
        {"8 918 55", true, false},  // only at the start of a number: not the +7 (861) 918-55-00
        {"3190", true, false},      // the last digits
        {"5500", false, true},
        {"ёлкина", true, false},  // case does not matter, nor ё written as е
        {"елкина", true, false},
        {"ЯРОСЛАВА", true, false},
        {"щук", false, true},
        {"петр", false, true},
        {"9185573190000", false, false},  // longer than any number
        {"Ёлкина 918", false, false},     // a name with digits is a name
        {"()", false, false},             // punctuation alone is no number, nor every client
        {"--", false, false},
        {"+", false, false},
    };
    for (const auto& c : cases) {
        const auto ids = found(api, t, c.q);
        EXPECT_EQ(ids.contains(id.get<std::int64_t>()), c.finds_first) << c.q;
        EXPECT_EQ(ids.contains(other.get<std::int64_t>()), c.finds_second) << c.q;
    }
    // Blanks around the text and blanks alone: the same as without.
    EXPECT_EQ(found(api, t, "  ёлкина "), found(api, t, "ёлкина"));
    // Only total is compared, so one row per page is enough. A query of two blanks must count the
    // same clients as no query at all.
    const auto all = api.get("/api/v1/clients?pageSize=1", t).body["total"];
    EXPECT_EQ(api.get("/api/v1/clients?pageSize=1&q=%20%20", t).body["total"], all);
}

// The same number dialled from abroad (+7) or at home (8), whichever way it was stored.
TEST_F(Clients, NumbersStoredWithEightAreFoundWithPlusSeven) {
    const std::string t = token("owner@tvrl-demo.ru");
    const auto id = new_client(api, t, "Борис Восьмёркин", "8 (918) 557-77-01")["id"];
    for (const char* q : {"+7 918 557-77-01", "+7 (918) 557", "79185577701", "8 918 557-77-01"}) {
        EXPECT_TRUE(found(api, t, q).contains(id.get<std::int64_t>())) << q;
    }
    // Has the right country code but another area code, so a search that looked only at the 557
    // would be caught here.
    EXPECT_FALSE(found(api, t, "+7 861 557").contains(id.get<std::int64_t>()));
}

TEST_F(Clients, ListCountsTheLeadsAndPagesAgreeOnTheTotal) {
    const std::string t = token("owner@tvrl-demo.ru");
    const json client = new_client(api, t, "Два Обращения", "+7 (900) 111-22-33");
    // The same number written another way is the same client.
    ASSERT_EQ(api.post("/api/v1/leads",
                       {{"contactName", "Два Обращения"}, {"phone", "+7 900 111-22-33"}}, t)
                  .status,
              201);
    // Both spellings come down to 79001112233, and the search leaves out the leading 7. One row
    // with two leads shows that the second lead joined the existing client.
    auto r = api.get("/api/v1/clients?q=9001112233", t);
    ASSERT_EQ(r.status, 200);
    ASSERT_EQ(r.body["items"].size(), 1u) << r.raw;
    EXPECT_EQ(r.body["items"][0]["leadCount"], 2);
    EXPECT_TRUE(r.body["items"][0]["createdAt"].is_string());
    EXPECT_EQ(api.get(kOne + std::to_string(client["id"].get<int>()), t).body["leads"].size(), 2u);

    const auto total = api.get("/api/v1/clients", t).body["total"].get<std::size_t>();
    std::set<std::int64_t> seen;
    // Stops after the page that reaches total: with 250 clients pages 1 to 3 are read, since 300
    // is no longer below 250.
    for (int page = 1; (page - 1) * 100 < static_cast<int>(total); ++page) {
        const auto listed = api.get("/api/v1/clients?pageSize=100&page=" + std::to_string(page), t);
        for (const auto& c : listed.body["items"]) seen.insert(c["id"].get<std::int64_t>());
    }
    // A client repeated on two pages or missing from all of them makes the set smaller than total.
    EXPECT_EQ(seen.size(), total);
    for (const char* query : {"page=0", "pageSize=101", "page=x"}) {
        expect_detail(api.get(std::string("/api/v1/clients?") + query, t), 400);
    }
}

TEST_F(Clients, ScopedMembersSeeOnlyClientsOfTheirLeadsAndCountOnlyThose) {
    const std::string email = "head@tvrl-demo.ru";
    const std::string t = token(email);
    const std::string owner = token("owner@tvrl-demo.ru");
    auto mine = api.get("/api/v1/clients?pageSize=100", t);
    ASSERT_EQ(mine.status, 200);
    ASSERT_GT(mine.body["total"].get<int>(), 0);
    // Strictly fewer than the owner sees; equal totals would mean that the head's list is not
    // narrowed at all.
    EXPECT_LT(mine.body["total"], api.get("/api/v1/clients", owner).body["total"]);
    for (const auto& c : mine.body["items"]) {
        auto card = api.get(kOne + std::to_string(c["id"].get<int>()), t);
        ASSERT_EQ(card.status, 200) << c["id"];
        // The card and the count in the list must apply the same scope, so that leads outside the
        // head's reach show up in neither.
        EXPECT_EQ(card.body["leads"].size(), c["leadCount"].get<std::size_t>()) << c["id"];
        EXPECT_FALSE(card.body["leads"].empty());
    }
}

TEST_F(Clients, EditingStoresTheFieldsAndRefusesFaultyOnes) {
    const std::string t = token("owner@tvrl-demo.ru");
    const json client = new_client(api, t, "Старое Имя", "+7 (999) 000-11-22");
    const std::string path = kOne + std::to_string(client["id"].get<int>());
    // An explicit null clears the email.
    auto saved = api.send("PUT", path,
                          {{"name", "Новое Имя"},
                           {"phone", "+49 151 23456789"},
                           {"email", nullptr},
                           {"notes", "Звонить после 18:00"}},
                          t);
    ASSERT_EQ(saved.status, 200) << saved.raw;
    auto card = api.get(path, t).body;
    EXPECT_EQ(card["name"], "Новое Имя");
    EXPECT_EQ(card["phone"], "+49 151 23456789");  // a foreign number is kept as written
    EXPECT_TRUE(card["email"].is_null());
    EXPECT_EQ(card["notes"], "Звонить после 18:00");
    // The digits 1512345 lie inside 4915123456789. Comparing with a set of one id also demands
    // that no other client matches.
    EXPECT_EQ(found(api, t, "151 2345"), std::set<std::int64_t>{client["id"].get<std::int64_t>()});
    // Searching must follow the edit: 99900011 was part of the number just replaced.
    EXPECT_TRUE(found(api, t, "999 000 11").empty()) << "the old number still finds the client";

    struct Case {
        json body;
        std::string field;
    };
    // Rows that test another field carry a valid name, so the first error reported can only be
    // about the field named on the right.
    const Case cases[] = {
        {{{"name", ""}}, "name"},
        {{{"name", "   "}}, "name"},
        {{{"name", "Имя"}, {"phone", "12-34"}}, "phone"},
        {{{"name", "Имя"}, {"email", "нет почты"}}, "email"},
        {{{"name", "Имя"}, {"notes", 5}}, "notes"},
    };
    for (const auto& c : cases) {
        auto r = api.send("PUT", path, c.body, t);
        expect_detail(r, 422);
        ASSERT_FALSE(r.body["errors"].empty()) << c.field;
        EXPECT_EQ(r.body["errors"][0]["field"], c.field);
    }
    // Several refused bodies held the valid name "Имя"; the unchanged name shows that a refused
    // edit stores none of its fields.
    EXPECT_EQ(api.get(path, t).body["name"], "Новое Имя");
    expect_detail(api.send("PUT", kOne + "999999", {{"name", "Никто"}}, t), 404);
    expect_detail(api.get(kOne + "999999", t), 404);
}

}  // namespace
