// The object list, one object with its characteristics, creating, editing and deleting, status,
// manager and publication.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "access_table.hpp"
#include "db.hpp"
#include "fixture.hpp"
#include "text.hpp"

namespace {

using namespace tvrl::demo::testkit;

// Scope follows the object's manager, or its author while it has none.
const Records kObjects{"/api/v1/objects", "responsibleId"};
// Ends with a slash, so an id or a placeholder such as {other} is appended directly. It must stay
// defined above the access table, which is built from it at start-up in the order of definition.
const std::string kOne = "/api/v1/objects/";
// A short body that passes validation: ManagerCreatesOwn sends it with a manager added and gets
// 201. So a 403 in the rows that reuse it comes from the rights check, not from the fields.
const json kNewObject = {
    {"title", "Проверка прав"}, {"propertyType", "Apartment"}, {"dealType", "Sale"}};
// A member without the right gets 403 for this and one with it gets 422, so the rights check is
// visible while nothing is published either way.
const json kUnknownPlatform = {{"platform", "nowhere"}, {"enabled", true}};
// Works on a copy, so the shared body keeps no manager. The table passes placeholders, {me} or
// {office member}, in place of an id.
json object_for(const char* member) {
    json body = kNewObject;
    body["assignedManagerId"] = member;
    return body;
}

// Levels of the sample roles: owner, admin, manager and viewer see every object; office heads and
// assistants their office's. Realtors change only their own, office heads their office's,
// assistants only manage photos, the viewer changes nothing. Refused writes and writes refused by
// validation after the rights check (422) leave the shared sample as it is.
const AccessCase kObjectAccess[] = {
    list_row("OwnerListsAll", "owner@tvrl-demo.ru", kObjects, Scope::All),
    list_row("ManagerListsAll", "manager@tvrl-demo.ru", kObjects, Scope::All),
    list_row("ViewerListsAll", "viewer@tvrl-demo.ru", kObjects, Scope::All),
    list_row("HeadListsOffice", "volkov@tvrl-demo.ru", kObjects, Scope::Office),
    list_row("AssistantListsOffice", "lebedeva@tvrl-demo.ru", kObjects, Scope::Office),
    read_row("HeadReadsOffice", "head@tvrl-demo.ru", kOne + "{office}", kObjects, 200),
    read_row("HeadReadsNotOther", "head@tvrl-demo.ru", kOne + "{other}", kObjects, 403),
    read_row("AssistantReadsNotOtherPhotos", "lebedeva@tvrl-demo.ru", kOne + "{other}/photos",
             kObjects, 403),
    read_row("ViewerReadsOther", "viewer@tvrl-demo.ru", kOne + "{other}", kObjects, 200),
    read_row("ViewerReadsComments", "viewer@tvrl-demo.ru", kOne + "{other}/comments", kObjects,
             200),
    write_row("ViewerCreatesNot", "viewer@tvrl-demo.ru", "POST", kObjects.list, kObjects,
              kNewObject, 403),
    write_row("ViewerEditsNot", "viewer@tvrl-demo.ru", "PUT", kOne + "{other}", kObjects,
              kNewObject, 403),
    write_row("ViewerDeletesNot", "viewer@tvrl-demo.ru", "DELETE", kOne + "{other}", kObjects,
              nullptr, 403),
    write_row("ViewerChangesStatusNot", "viewer@tvrl-demo.ru", "PATCH", kOne + "{other}/status",
              kObjects, {{"status", "Archived"}}, 403),
    write_row("ViewerAssignsNot", "viewer@tvrl-demo.ru", "PATCH", kOne + "{other}/assign", kObjects,
              {{"managerId", ""}}, 403),
    write_row("ViewerPublishesNot", "viewer@tvrl-demo.ru", "POST", kOne + "{other}/publication",
              kObjects, kUnknownPlatform, 403),
    write_row("ViewerAddsPhotoNot", "viewer@tvrl-demo.ru", "POST", kOne + "{other}/photos",
              kObjects, json::object(), 403),
    write_row("ViewerCommentsNot", "viewer@tvrl-demo.ru", "POST", kOne + "{other}/comments",
              kObjects, {{"text", "Нельзя"}}, 403),
    read_row("ViewerPdfNot", "viewer@tvrl-demo.ru", kOne + "{other}/pdf", kObjects, 403),
    read_row("ManagerPdfOwn", "manager@tvrl-demo.ru", kOne + "{own}/pdf", kObjects, 200),
    read_row("ManagerPdfNotOffice", "manager@tvrl-demo.ru", kOne + "{office}/pdf", kObjects, 403),
    read_row("HeadPdfOffice", "head@tvrl-demo.ru", kOne + "{office}/pdf?contact=creator", kObjects,
             200),
    read_row("HeadPdfNotOther", "head@tvrl-demo.ru", kOne + "{other}/pdf", kObjects, 403),
    write_row("ManagerEditsNotOffice", "manager@tvrl-demo.ru", "PUT", kOne + "{office}", kObjects,
              kNewObject, 403),
    write_row("ManagerDeletesNotOwn", "manager@tvrl-demo.ru", "DELETE", kOne + "{own}", kObjects,
              nullptr, 403),
    write_row("ManagerPublishesOwn", "manager@tvrl-demo.ru", "POST", kOne + "{own}/publication",
              kObjects, kUnknownPlatform, 422),
    write_row("ManagerAssignsNotOffice", "manager@tvrl-demo.ru", "PATCH", kOne + "{own}/assign",
              kObjects, {{"managerId", "{office member}"}}, 403),
    write_row("ManagerCreatesOwn", "manager@tvrl-demo.ru", "POST", kObjects.list, kObjects,
              object_for("{me}"), 201),
    write_row("ManagerCreatesNotForOffice", "manager@tvrl-demo.ru", "POST", kObjects.list, kObjects,
              object_for("{office member}"), 403),
    write_row("HeadDeletesNotOther", "head@tvrl-demo.ru", "DELETE", kOne + "{other}", kObjects,
              nullptr, 403),
    write_row("HeadChangesStatusNotOther", "head@tvrl-demo.ru", "PATCH", kOne + "{other}/status",
              kObjects, {{"status", "Archived"}}, 403),
    write_row("AssistantEditsNot", "lebedeva@tvrl-demo.ru", "PUT", kOne + "{office}", kObjects,
              kNewObject, 403),
    write_row("AssistantAddsPhotoToOffice", "lebedeva@tvrl-demo.ru", "POST",
              kOne + "{office}/photos", kObjects, json::object(), 422),
    write_row("AssistantCommentsNot", "lebedeva@tvrl-demo.ru", "POST", kOne + "{office}/comments",
              kObjects, {{"text", "Нельзя"}}, 403),
};
// Makes one AccessTable test out of each row above, so a new rule needs a new row and no new code.
INSTANTIATE_TEST_SUITE_P(Objects, AccessTable, ::testing::ValuesIn(kObjectAccess),
                         access_case_name);

// Holds the owner's token and the two shortcuts the tests below use to create and list objects.
// Tests that edit or delete first create an object of their own and address it by the id returned.
class Objects : public SharedServerTest {
  protected:
    std::string owner = token("owner@tvrl-demo.ru");

    // The argument as is a token, and an empty one means the owner. The check is an EXPECT because
    // gtest's ASSERT returns without a value and so cannot stand in a function that returns one.
    json create(json body, const std::string& as = {}) {
        auto r = api.post("/api/v1/objects", body, as.empty() ? owner : as);
        EXPECT_EQ(r.status, 201) << r.raw;
        return r.body;
    }
    json list(const std::string& query, const std::string& as = {}) {
        auto r = api.get("/api/v1/objects?" + query, as.empty() ? owner : as);
        EXPECT_EQ(r.status, 200) << query << ": " << r.raw;
        return r.body;
    }
};

// The street contains Ё for the search tests, and the filled parts let the update test tell a kept
// part from a cleared one.
const json kAddress = {{"value", "г. Краснодар, ул. Ёлочная, д. 15"},
                       {"fiasId", "f1a5-0001"},
                       {"lat", 45.0495},
                       {"lon", 39.05175},
                       {"postalCode", "350089"},
                       {"region", "Краснодарский край"},
                       {"area", nullptr},
                       {"city", "г. Краснодар"},
                       {"settlement", nullptr},
                       {"street", "ул. Ёлочная"},
                       {"house", "15"},
                       {"block", nullptr},
                       {"flat", "7"},
                       {"kladrId", "2300000100000"},
                       {"fiasLevel", "8"},
                       {"qcGeo", "0"}};

// Builds a new body on every call, so a test can change or erase fields freely. The rental,
// deposit and commercial characteristics do not fit a flat for sale; they are there so that
// CreatedObjectReadsBackWithItsCharacteristics can see them dropped. Floor 5 of 9 is valid, which
// lets the refusal test break the rule with floor 12.
json full_object() {
    return {{"title", "2-комн. квартира у парка"},
            {"propertyType", "Apartment"},
            {"dealType", "Sale"},
            {"price", 7450000},
            {"ownerPrice", 7100000},
            {"totalArea", 58.4},
            {"rooms", 2},
            {"floor", 5},
            {"floorsTotal", 9},
            {"description", "Светлая квартира, окна во двор."},
            {"assignedManagerId", nullptr},
            {"address", kAddress},
            {"attributes",
             {{"livingArea", 34.2},
              {"kitchenArea", 9.5},
              {"renovation", "Euro"},
              {"balcony", "Loggia"},
              {"buildYear", 2012},
              {"isStudio", false},
              {"haggle", true},
              {"rentPeriod", "Daily"},
              {"requiresDeposit", true},
              {"depositAmount", 30000},
              {"commercialType", "Office"}}}};
}

// --- list ---

TEST_F(Objects, FiltersNarrowTheList) {
    struct Case {
        std::string query;
        std::function<bool(const json&)> holds;
    };
    const Case cases[] = {
        {"type=Land", [](const json& o) { return o["propertyType"] == "Land"; }},
        {"deal=Rent", [](const json& o) { return o["dealType"] == "Rent"; }},
        {"status=Active&deal=Sale",
         [](const json& o) { return o["status"] == "Active" && o["dealType"] == "Sale"; }},
        {"manager=" + std::to_string(member_id("manager@tvrl-demo.ru")),
         [&](const json& o) {
             return o["assignedManagerId"] == member_id("manager@tvrl-demo.ru");
         }},
        // Case-insensitive in Cyrillic, in the title and in the address.
        {"q=%D0%A1%D0%A2%D0%A3%D0%94%D0%98%D0%AF",  // СТУДИЯ
         [](const json& o) { return o["title"].get<std::string>().starts_with("Студия"); }},
        {"q=%D0%BA%D1%80%D0%B0%D1%81%D0%BD%D0%B0%D1%8F",  // красная
         [](const json& o) {
             return o["address"].get<std::string>().find("Красная") != std::string::npos;
         }},
    };
    for (const auto& c : cases) {
        const json page = list(c.query + "&pageSize=100");
        SCOPED_TRACE(c.query);
        // An empty result would pass the loop over the items, so at least one match is required.
        EXPECT_GT(page["total"].get<int>(), 0);
        // With 37 matches the page must hold 37, and with 140 it must hold 100.
        EXPECT_EQ(page["items"].size(),
                  std::min<std::size_t>(100, page["total"].get<std::size_t>()));
        for (const auto& o : page["items"]) EXPECT_TRUE(c.holds(o)) << o.dump();
    }
}

TEST_F(Objects, SearchTreatsYoAsYe) {
    json body = full_object();
    // The new title lacks the searched word, so a hit must come from the street in the address.
    body["title"] = "Дом у рощи";
    const auto id = create(body)["id"].get<std::int64_t>();
    // One spelling has Е and the other Ё, in different case; both must find the street stored with
    // Ё.
    for (const char* q : {"%D0%B5%D0%BB%D0%BE%D1%87%D0%BD%D0%B0%D1%8F",     // елочная
                          "%D0%81%D0%9B%D0%9E%D0%A7%D0%9D%D0%90%D0%AF"}) {  // ЁЛОЧНАЯ
        std::set<std::int64_t> ids;
        const json found = list(std::string("q=") + q + "&pageSize=100");
        for (const auto& o : found["items"]) ids.insert(o["id"].get<std::int64_t>());
        EXPECT_TRUE(ids.count(id)) << q;
    }
    EXPECT_EQ(list("q=%D0%BD%D0%B5%D1%82%D1%82%D0%B0%D0%BA%D0%BE%D0%B3%D0%BE")["total"], 0);
}

// A search's text as a query parameter.
std::string query_of(const std::string& text) {
    std::string out;
    // The bytes are taken as unsigned: isalnum has no defined result for most negative values, and
    // %02X would print one with extra digits. So г, stored in UTF-8 as D0 B3, becomes %D0%B3,
    // while ASCII letters and digits stay as they are.
    for (unsigned char c : text) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : hex;
    }
    return out;
}

// Every object the search finds, across its pages.
std::set<std::int64_t> found_by(ApiClient& api, const std::string& token, const std::string& q) {
    std::set<std::int64_t> ids;
    // Asks for page after page until the ids reach the reported total. With 130 matches page 1
    // adds 100 and page 2 the other 30, and 130 >= 130 ends the loop.
    for (int page = 1;; ++page) {
        const auto r = api.get(
            "/api/v1/objects?pageSize=100&page=" + std::to_string(page) + "&q=" + query_of(q),
            token);
        EXPECT_EQ(r.status, 200) << r.raw;
        for (const auto& o : r.body["items"]) ids.insert(o["id"].get<std::int64_t>());
        // An empty page also ends it, or a total larger than what the pages deliver would loop
        // forever.
        if (r.status != 200 || r.body["items"].empty() ||
            ids.size() >= r.body["total"].get<std::size_t>()) {
            // The set drops repeats, so an object shown on two pages in place of another leaves
            // the count short of the total.
            EXPECT_EQ(ids.size(), r.body["total"].get<std::size_t>()) << q;
            return ids;
        }
    }
}

TEST_F(Objects, SearchFindsTheTitleAndAddressAsTheyAreNow) {
    json body = full_object();
    body["title"] = "Таунхаус Янтарный";
    const auto id = create(body)["id"].get<std::int64_t>();
    const std::string path = kOne + std::to_string(id);
    // The title changes in the first PUT and the address in the second, so each update must
    // refresh the search text by itself, and neither may undo the other.
    body["title"] = "Таунхаус Изумрудный";
    ASSERT_EQ(api.send("PUT", path, body, owner).status, 200);
    body["address"] = {{"value", "г. Краснодар, ул. Васнецова, д. 3"}};
    ASSERT_EQ(api.send("PUT", path, body, owner).status, 200);

    // Every query finds what the old per-row folding of the stored title and address found.
    auto expected = [db = sample_db()](const std::string& q) mutable {
        // The reference answer is worked out here from the raw rows: the query is folded in the
        // same way as the text, and blanks at both ends are cut, so " ул. васнецова " is searched
        // as "ул. васнецова". The query must contain something besides blanks.
        std::string needle = tvrl::demo::fold_text(q);
        needle = needle.substr(needle.find_first_not_of(' '));
        needle = needle.substr(0, needle.find_last_not_of(' ') + 1);
        std::set<std::int64_t> ids;
        // COALESCE turns a missing address into empty text, since reading a null as a string would
        // throw.
        for (const auto& o : db.rows("SELECT id, title, COALESCE(address, '') AS a FROM objects")) {
            // One space joins title and address, which lets "таунхаус изумрудный г." match across
            // the border between the two.
            const std::string text =
                o["title"].get<std::string>() + " " + o["a"].get<std::string>();
            if (tvrl::demo::fold_text(text).find(needle) != std::string::npos) {
                ids.insert(o["id"].get<std::int64_t>());
            }
        }
        return ids;
    };
    // The flag says whether the object edited above must be found: its present title and address
    // count, the former title and street do not. Студия is there for the comparison over the other
    // objects.
    const std::pair<const char*, bool> cases[] = {
        {"ИЗУМРУДНЫЙ", true},
        {"янтарный", false},
        {" ул. васнецова ", true},
        {"ЁЛОЧНАЯ", false},
        {"ёлочная", false},
        {"кРаСнОдАр", true},
        {"таунхаус изумрудный г.", true},
        {"Студия", false},
    };
    for (const auto& [q, finds_it] : cases) {
        SCOPED_TRACE(q);
        const auto ids = found_by(api, owner, q);
        EXPECT_EQ(ids.count(id), finds_it ? 1u : 0u);
        // Comparing whole sets also shows objects wrongly found or missed elsewhere in the list.
        EXPECT_EQ(ids, expected(q));
    }
}

// Runs on a folder of its own, because it stops the server and alters the database, which tests
// sharing a server could not bear. A first server fills the folder, the search column is then
// taken out by hand, and a second server started on the same folder has to bring it back.
TEST(ObjectSearch, FolderFromBeforeTheStoredTextIsSearchedAfterUpgrade) {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tvrl-object-search-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    // Both values outlive the first block, whose end destroys the first server, its client and the
    // database connection before the second server starts.
    std::int64_t renamed = 0;
    std::set<std::int64_t> in_krasnodar;
    {
        ServerProcess seeded({}, dir);
        ApiClient api(seeded.port());
        const std::string t = api.login("owner@tvrl-demo.ru")["accessToken"].get<std::string>();
        in_krasnodar = found_by(api, t, "краснодар");
        // The server has to be down before its database is changed underneath it.
        ASSERT_EQ(seeded.stop(), 0);
        // Back to the schema of a folder from before the search text was stored, and an object
        // renamed there, as that version wrote it.
        tvrl::demo::Connection db(dir / "tvrl-demo.sqlite3");
        // SQLite refuses to drop a column that an index or a trigger still uses, so those go
        // first. With the triggers gone, the update below changes the title and nothing prepares
        // it for searching.
        db.exec_script(
            "DROP TRIGGER objects_search_insert; DROP TRIGGER objects_search_update;"
            "DROP INDEX objects_search; ALTER TABLE objects DROP COLUMN search_text;"
            "CREATE INDEX objects_created ON objects(created_at DESC, id DESC);");
        renamed = *db.integer("SELECT MIN(id) FROM objects");
        db.run("UPDATE objects SET title = 'Усадьба Ёжиковых' WHERE id = ?", {renamed});
    }
    {
        ServerProcess upgraded({}, dir);
        ApiClient api(upgraded.port());
        const std::string t = api.login("owner@tvrl-demo.ru")["accessToken"].get<std::string>();
        // Stored with Ё and searched with е, so the text built at the upgrade must be folded and
        // not merely copied.
        EXPECT_EQ(found_by(api, t, "ежиковых"), std::set<std::int64_t>{renamed});
        // Two empty sets would be equal as well, so the comparison below needs this.
        EXPECT_FALSE(in_krasnodar.empty());
        EXPECT_EQ(found_by(api, t, "КрАсНоДаР"), in_krasnodar);
        // Writes after the upgrade keep the text too.
        json body = full_object();
        // The reverse case: stored with Е and searched with Ё, which has to find the renamed
        // object too.
        body["title"] = "Флигель Ежиковых";
        const auto r = api.post("/api/v1/objects", body, t);
        ASSERT_EQ(r.status, 201) << r.raw;
        EXPECT_EQ(found_by(api, t, "ЁЖИКОВЫХ"),
                  (std::set<std::int64_t>{renamed, r.body["id"].get<std::int64_t>()}));
    }
    std::filesystem::remove_all(dir);
}

TEST_F(Objects, PagesPartitionTheListAndRefuseBadBounds) {
    const auto total = list("page=1&pageSize=20")["total"].get<std::size_t>();
    // At least 60 objects make at least three pages of 20, so the split into pages is really
    // exercised.
    EXPECT_GE(total, 60u);
    std::set<std::int64_t> seen;
    // The condition admits the last, partly filled page and stops there: with 61 objects, page 4
    // starts after 60 and is read, while page 5 would start after 80.
    for (std::size_t page = 1; (page - 1) * 20 < total; ++page) {
        const json r = list("page=" + std::to_string(page) + "&pageSize=20");
        for (const auto& o : r["items"]) seen.insert(o["id"].get<std::int64_t>());
        // The owner's price never reaches the list.
        for (const auto& o : r["items"]) EXPECT_FALSE(o.contains("ownerPrice"));
    }
    EXPECT_EQ(seen.size(), total);
    // Bad query parameters answer 400, whereas bad fields in a body answer 422.
    for (const char* bad : {"page=0", "pageSize=101", "type=Castle", "manager=abc"}) {
        expect_detail(api.get(std::string("/api/v1/objects?") + bad, owner), 400);
    }
}

// --- one object ---

TEST_F(Objects, CreatedObjectReadsBackWithItsCharacteristics) {
    const json created = create(full_object());
    const std::string path = kOne + std::to_string(created["id"].get<std::int64_t>());
    const json o = api.get(path, owner).body;
    EXPECT_EQ(o["title"], "2-комн. квартира у парка");
    // Not sent in the body: a new object starts as a draft.
    EXPECT_EQ(o["status"], "Draft");
    EXPECT_EQ(o["price"], 7450000);
    EXPECT_EQ(o["ownerPrice"], 7100000);
    EXPECT_EQ(o["floorsTotal"], 9);
    EXPECT_EQ(o["address"], kAddress["value"]);
    EXPECT_DOUBLE_EQ(o["lat"].get<double>(), 45.0495);
    EXPECT_EQ(o["addressParts"]["street"], "ул. Ёлочная");
    EXPECT_EQ(o["createdById"], member_id("owner@tvrl-demo.ru"));

    const json a = api.get(path + "/attributes", owner).body;
    EXPECT_EQ(a["renovation"], "Euro");
    EXPECT_EQ(a["haggle"], true);
    EXPECT_EQ(a["buildYear"], 2012);
    // What does not apply to a flat for sale is not kept, whatever was sent.
    EXPECT_EQ(a["rentPeriod"], nullptr);
    // A flag that does not apply reads as false, while the other characteristics read as null.
    EXPECT_EQ(a["requiresDeposit"], false);
    EXPECT_EQ(a["depositAmount"], nullptr);
    EXPECT_EQ(a["commercialType"], nullptr);
    // Never set: the defaults the editor expects.
    EXPECT_EQ(a["parking"], nullptr);
    EXPECT_EQ(a["hasLift"], false);

    // The viewer sees the object but not the owner's price.
    EXPECT_EQ(api.get(path, token("viewer@tvrl-demo.ru")).body["ownerPrice"], nullptr);
}

TEST_F(Objects, UpdateWithoutAttributesKeepsThemAndKeepsUnsentAddressParts) {
    const json created = create(full_object());
    const std::string path = kOne + std::to_string(created["id"].get<std::int64_t>());
    json body = full_object();
    // Leaving out the keys tests that absent means unchanged; the null description below tests
    // that null means cleared.
    for (const char* key : {"propertyType", "dealType", "assignedManagerId", "attributes"}) {
        body.erase(key);
    }
    body["title"] = "2-комн. квартира, новая цена";
    body["price"] = 7300000;
    body["description"] = nullptr;
    // The editor sends back only the parts it loaded.
    body["address"] = {{"value", kAddress["value"]},
                       {"lat", 45.0495},
                       {"lon", 39.05175},
                       {"fiasId", nullptr},
                       {"postalCode", nullptr}};
    auto r = api.send("PUT", path, body, owner);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["title"], "2-комн. квартира, новая цена");
    EXPECT_EQ(r.body["description"], nullptr);
    // street was not sent and stays; postalCode was sent as null and is emptied.
    EXPECT_EQ(r.body["addressParts"]["street"], "ул. Ёлочная");
    EXPECT_EQ(r.body["addressParts"]["postalCode"], nullptr);
    EXPECT_EQ(api.get(path + "/attributes", owner).body["renovation"], "Euro");

    // Sent attributes replace the whole set: haggle was true, is not named here and falls back to
    // false.
    body["attributes"] = {{"renovation", nullptr}, {"parking", "Yard"}};
    ASSERT_EQ(api.send("PUT", path, body, owner).status, 200);
    const json a = api.get(path + "/attributes", owner).body;
    EXPECT_EQ(a["renovation"], nullptr);
    EXPECT_EQ(a["parking"], "Yard");
    EXPECT_EQ(a["haggle"], false);
}

TEST_F(Objects, RefusalsNameTheField) {
    // Each value replaces one field of an otherwise valid body, so the refusal can be traced to
    // it. For example, rooms must be a whole number, and a latitude of 200 lies beyond the
    // possible 90 degrees.
    const std::pair<const char*, json> cases[] = {
        {"title", ""},
        {"propertyType", "Castle"},
        {"price", "семь миллионов"},
        {"rooms", 2.5},
        {"floor", 12},  // above floorsTotal 9
        {"attributes", {{"renovation", "Luxury"}}},
        {"attributes", {{"buildYear", 1500}}},
        {"address", {{"value", "ул. Красная"}, {"lat", 200}}},
        {"assignedManagerId", 999999},
    };
    for (const auto& [field, value] : cases) {
        json body = full_object();
        body[field] = value;
        const auto r = api.post("/api/v1/objects", body, owner);
        SCOPED_TRACE(std::string(field) + " = " + value.dump());
        expect_detail(r, 422);
        EXPECT_FALSE(r.body["errors"].empty());
    }
    expect_detail(api.get(kOne + "99999999", owner), 404);
}

TEST_F(Objects, RefusedCharacteristicIsNamed) {
    json body = full_object();
    // Two bad values at once show that checking goes on after the first one is found.
    body["attributes"] = {{"buildYear", 1650}, {"renovation", "Luxury"}};
    const auto r = api.post("/api/v1/objects", body, owner);
    expect_detail(r, 422);
    // detail joins the problems into one sentence for the reader, while errors keeps one entry per
    // field with its path.
    EXPECT_EQ(r.body["detail"],
              "Проверьте поля: «Год постройки» — вне допустимого диапазона; «Ремонт» — "
              "недопустимое значение.");
    const json expected = json::array(
        {{{"field", "attributes.buildYear"},
          {"message", "Год постройки — вне допустимого диапазона"}},
         {{"field", "attributes.renovation"}, {"message", "Ремонт — недопустимое значение"}}});
    EXPECT_EQ(r.body["errors"], expected);
}

TEST_F(Objects, DeletingRemovesTheObjectAndItsFiles) {
    const auto id = create(full_object())["id"].get<std::int64_t>();
    const std::string path = kOne + std::to_string(id);
    const std::string png = api.fetch_url(api.get("/api/v1/profile", owner).body["avatarUrl"]).raw;
    const auto photo = api.upload(path + "/photos", png, "фасад.png", owner);
    ASSERT_EQ(photo.status, 201) << photo.raw;
    ASSERT_EQ(api.send("DELETE", path, nullptr, owner).status, 204);
    expect_detail(api.get(path, owner), 404);
    EXPECT_EQ(api.fetch_url(photo.body["url"]).status, 404);
    // Deleting twice is not silent: the second request finds nothing and gets 404.
    expect_detail(api.send("DELETE", path, nullptr, owner), 404);
}

// --- status, manager, publication, history ---

TEST_F(Objects, StatusAndManagerChangesAreRecordedInTheHistory) {
    const auto id = create(full_object())["id"].get<std::int64_t>();
    const std::string path = kOne + std::to_string(id);
    ASSERT_EQ(api.send("PATCH", path + "/status", {{"status", "Active"}}, owner).status, 200);
    // A flat for sale cannot be rented out; unknown statuses are refused.
    expect_detail(api.send("PATCH", path + "/status", {{"status", "Rented"}}, owner), 422);
    expect_detail(api.send("PATCH", path + "/status", {{"status", "Gone"}}, owner), 422);
    EXPECT_EQ(api.get(path, owner).body["status"], "Active");

    const auto manager = member_id("manager@tvrl-demo.ru");
    // The editor sends the member id as text.
    auto r = api.send("PATCH", path + "/assign", {{"managerId", std::to_string(manager)}}, owner);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(api.get(path, owner).body["assignedManagerId"], manager);
    // Not every member can be made manager: this one is refused with 422, and the refusal must not
    // show up in the history below.
    expect_detail(
        api.send("PATCH", path + "/assign",
                 {{"managerId", std::to_string(member_id("kuznetsov@tvrl-demo.ru"))}}, owner),
        422);
    ASSERT_EQ(api.send("PATCH", path + "/assign", {{"managerId", ""}}, owner).status, 200);
    EXPECT_EQ(api.get(path, owner).body["assignedManagerId"], nullptr);

    std::vector<std::string> lines;
    for (const auto& h : api.get(path + "/history", owner).body) {
        lines.push_back(h["type"].get<std::string>() + ": " + h["text"].get<std::string>());
    }
    // Oldest first. The two refused statuses and the refused manager leave no line, so four
    // entries remain: the creation, one status change and two manager changes.
    const std::vector<std::string> expected = {
        "Создан: Объект создал(а) Ольга Ковалёва", "Статус: Черновик → Активен",
        "Менеджер: не назначен → Иван Смирнов", "Менеджер: Иван Смирнов → не назначен"};
    EXPECT_EQ(lines, expected);
}

TEST_F(Objects, PublicationIsSwitchedPerPlatform) {
    const auto id = create(full_object())["id"].get<std::int64_t>();
    const std::string path = kOne + std::to_string(id) + "/publication";
    const json before = api.get(path, owner).body;
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(before[0], json({{"platform", "avito"}, {"label", "Авито"}, {"enabled", false}}));
    EXPECT_EQ(before[2]["label"], "Яндекс Недвижимость");
    auto r = api.post(path, {{"platform", "cian"}, {"enabled", true}}, owner);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["enabled"], true);
    const json after = api.get(path, owner).body;
    // The comparison yields true for cian and false for the rest, so one line checks that
    // switching one platform left the others off.
    for (const auto& entry : after) EXPECT_EQ(entry["enabled"], entry["platform"] == "cian");
    // enabled must be a real boolean; text is refused even when it reads as a yes.
    expect_detail(api.post(path, {{"platform", "cian"}, {"enabled", "да"}}, owner), 422);
}

TEST_F(Objects, ANewObjectStartsWhereTheMemberLastPutOne) {
    const std::string t = token("novikova@tvrl-demo.ru");
    json body = full_object();
    body["assignedManagerId"] = member_id("novikova@tvrl-demo.ru");
    body["address"]["region"] = "Адыгея";
    // Without a city the locality falls back to the settlement, which the check below expects.
    body["address"]["city"] = nullptr;
    body["address"]["settlement"] = "пос. Яблоновский";
    create(body, t);
    const json last = api.get("/api/v1/objects/last-location", t).body;
    EXPECT_EQ(last["region"], "Адыгея");
    EXPECT_EQ(last["locality"], "пос. Яблоновский");
    EXPECT_EQ(api.get("/api/v1/objects/pdf-contact", t).body["contact"], "printer");
}

}  // namespace
