// The platforms' feeds: what each holds, that it is well-formed XML whatever the listings say,
// the check's rules, and renewing the token.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "access_table.hpp"
#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

const Records kNone{"", ""};
// Reading the feeds and running the check are open to the viewer and closed to the assistant, who
// gets 403; renewing answers 403 to the viewer and the manager and 204 to the admin. The 204 row
// really renews the token, so a feed URL has to be read from the server when it is needed, not
// kept from one test to another.
const AccessCase kFeedAccess[] = {
    read_row("FeedsViewerReads", "viewer@tvrl-demo.ru", "/api/v1/feeds", kNone, 200),
    read_row("FeedsManagerReads", "manager@tvrl-demo.ru", "/api/v1/feeds", kNone, 200),
    read_row("FeedsAssistantReadsNot", "lebedeva@tvrl-demo.ru", "/api/v1/feeds", kNone, 403),
    write_row("FeedsViewerChecks", "viewer@tvrl-demo.ru", "POST",
              "/api/v1/feeds/validate?platform=avito", kNone, json::object(), 200),
    write_row("FeedsAssistantChecksNot", "lebedeva@tvrl-demo.ru", "POST",
              "/api/v1/feeds/validate?platform=avito", kNone, json::object(), 403),
    write_row("FeedsViewerRenewsNot", "viewer@tvrl-demo.ru", "POST", "/api/v1/feeds/rotate", kNone,
              json::object(), 403),
    write_row("FeedsManagerRenewsNot", "manager@tvrl-demo.ru", "POST", "/api/v1/feeds/rotate",
              kNone, json::object(), 403),
    write_row("FeedsAdminRenews", "admin@tvrl-demo.ru", "POST", "/api/v1/feeds/rotate", kNone,
              json::object(), 204),
};
// Each row becomes a test of its own, named from the row by access_case_name. GoogleTest needs
// these names to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Feeds, AccessTable, ::testing::ValuesIn(kFeedAccess), access_case_name);

// Where each platform's format keeps a listing, its id and its description.
struct Shape {
    // The code serves both as the check's platform parameter and as the platform_code stored in
    // object_publications. The root and item names are compared exactly, case included.
    std::string code, root, item;
    std::string id_child;  // empty: the item's internal-id attribute
    std::string description;
};
// Two of the shapes share their element names, so parse treats them alike. The tests loop over
// this table: a platform added here also needs an entry in type_element below, and the expected
// count of four platforms has to follow.
const Shape kShapes[] = {
    {"avito", "Ads", "Ad", "Id", "Description"},
    {"cian", "feed", "object", "ExternalId", "Description"},
    {"yandex", "realty-feed", "offer", "", "description"},
    {"domclick", "realty-feed", "offer", "", "description"},
};

struct Item {
    // Stays 0 when a listing carries no id, which then shows up as a mismatch with the stored ids.
    std::int64_t id = 0;
    std::string description;
    std::map<std::string, std::string> leaves;  // every element without child elements, by name
};
struct Parsed {
    // The defaults are what a failed parse returns: not well-formed, no root name and no items.
    bool well_formed = false;
    std::string root;
    std::vector<Item> items;
};

// libxml2 keeps names as unsigned UTF-8 bytes, so the cast changes only the signedness. The name
// is the local one, without a namespace prefix, so a namespace declared on the root does not
// disturb the comparisons.
std::string name_of(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}
std::string content_of(const xmlNode* node) {
    // xmlNodeGetContent returns a new buffer that the caller must release with xmlFree, hence the
    // owning pointer. The text comes back with entities resolved, so "&amp;lt;" in the file is
    // read as "&lt;".
    std::unique_ptr<xmlChar, decltype(xmlFree)> text(xmlNodeGetContent(node), xmlFree);
    return text ? reinterpret_cast<const char*>(text.get()) : "";
}

// Walks the subtree depth first and records only the elements at its ends. A location element
// holding a latitude of 45.0354701 adds the key "latitude" and no key "location"; the path to a
// leaf is not kept.
void collect_leaves(const xmlNode* node, std::map<std::string, std::string>& leaves) {
    bool leaf = true;
    for (const xmlNode* c = node->children; c != nullptr; c = c->next) {
        // Text and comment nodes do not count as children here, so an element with nothing but
        // text inside is still a leaf.
        if (c->type != XML_ELEMENT_NODE) continue;
        leaf = false;
        collect_leaves(c, leaves);
    }
    // emplace does not overwrite, so when a name occurs more than once in a listing, the first in
    // document order wins.
    if (leaf) leaves.emplace(name_of(node), content_of(node));
}

// Strict parsing: no recovery, no network, so a single stray '&' fails the document.
Parsed parse(const std::string& body, const Shape& shape) {
    Parsed out;
    // Without the recovery option libxml2 returns null for a document that is not well-formed,
    // instead of a repaired tree. The two quiet options only keep its messages off the console.
    // The tree lives until parse returns, and everything put into the result is a copy.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(body.data(), static_cast<int>(body.size()), "feed.xml", "UTF-8",
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    if (!doc) return out;
    out.well_formed = true;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    // A well-formed document has exactly one root element, so the root needs no null check once
    // the parse has succeeded.
    out.root = name_of(root);
    for (const xmlNode* n = root->children; n != nullptr; n = n->next) {
        // Only direct children of the root are taken as listings; whitespace between them and
        // elements of other names are passed over.
        if (n->type != XML_ELEMENT_NODE || name_of(n) != shape.item) continue;
        Item item;
        if (shape.id_child.empty()) {
            std::unique_ptr<xmlChar, decltype(xmlFree)> id(
                xmlGetProp(n, reinterpret_cast<const xmlChar*>("internal-id")), xmlFree);
            // A missing attribute leaves the id at 0, while one that does not start with a number
            // makes stoll throw, which fails the test.
            if (id) item.id = std::stoll(reinterpret_cast<const char*>(id.get()));
        }
        for (const xmlNode* c = n->children; c != nullptr; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            // An element's name is never empty, so for the shapes that use the attribute this line
            // cannot replace the id read above.
            if (name_of(c) == shape.id_child) item.id = std::stoll(content_of(c));
            if (name_of(c) == shape.description) item.description = content_of(c);
        }
        // The walk starts at the listing itself, so nested elements are found at whatever depth
        // the platform's format puts them.
        collect_leaves(n, item.leaves);
        out.items.push_back(item);
    }
    return out;
}

class Feeds : public SharedServerTest {
  protected:
    // GoogleTest's ASSERT macros work only in functions returning void, so the helpers that return
    // a value use EXPECT: a wrong status is recorded and the body is handed back all the same.
    json overview() {
        auto r = api.get("/api/v1/feeds", token("owner@tvrl-demo.ru"));
        EXPECT_EQ(r.status, 200) << r.raw;
        return r.body;
    }
    json platform(const json& view, const std::string& code) {
        for (const auto& p : view["platforms"])
            if (p["code"] == code) return p;
        // A code the screen does not list is recorded as a failure here, where its name is known,
        // and the caller gets an empty object.
        ADD_FAILURE() << "no platform " << code;
        return json::object();
    }
    // The published active objects, from the stored rows.
    std::vector<std::int64_t> published(tvrl::demo::Connection& db, const std::string& code) {
        // Sorted by id, because the feed's listings are compared with this list position by
        // position. An object whose publication row exists but is not enabled is left out.
        std::vector<std::int64_t> ids;
        for (const auto& row :
             db.rows("SELECT id FROM objects WHERE status = 'Active' AND id IN (SELECT object_id "
                     "FROM object_publications WHERE platform_code = ? AND enabled) ORDER BY id",
                     {code})) {
            ids.push_back(row["id"].get<std::int64_t>());
        }
        return ids;
    }
    json check(const std::string& code) {
        // The platform travels in the query; the body is an empty JSON object.
        auto r = api.post("/api/v1/feeds/validate?platform=" + code, json::object(),
                          token("owner@tvrl-demo.ru"));
        EXPECT_EQ(r.status, 200) << r.raw;
        return r.body;
    }
};

TEST_F(Feeds, EachFeedHoldsThePlatformsPublishedActiveObjectsAsTheScreenCountsThem) {
    const json view = overview();
    ASSERT_EQ(view["platforms"].size(), 4u);
    auto db = sample_db();
    // A set, because an object published on several platforms counts once in totalActive: ids 1
    // and 2 on one platform and 2 and 3 on another give 3, not 4.
    std::set<std::int64_t> anywhere;
    for (const auto& shape : kShapes) {
        SCOPED_TRACE(shape.code);
        const json p = platform(view, shape.code);
        const auto feed = api.fetch_url(p["feedUrl"].get<std::string>());  // no bearer
        ASSERT_EQ(feed.status, 200) << feed.raw;
        EXPECT_NE(feed.content_type.find("xml"), std::string::npos) << feed.content_type;
        const Parsed parsed = parse(feed.raw, shape);
        // Nothing below means much for a document that did not parse, so the test stops here and
        // shows only the first 400 bytes of it.
        ASSERT_TRUE(parsed.well_formed) << feed.raw.substr(0, 400);
        EXPECT_EQ(parsed.root, shape.root);
        std::vector<std::int64_t> ids;
        for (const auto& item : parsed.items) ids.push_back(item.id);
        const auto expected = published(db, shape.code);
        // Guards the next comparison, which two empty lists would pass.
        EXPECT_FALSE(expected.empty());
        // Comparing vectors checks the order and the number of occurrences too: a listing written
        // twice fails although its id is expected.
        EXPECT_EQ(ids, expected);
        EXPECT_EQ(p["inFeedCount"], parsed.items.size());
        anywhere.insert(expected.begin(), expected.end());
    }
    EXPECT_EQ(view["totalActive"], anywhere.size());
    EXPECT_EQ(platform(view, "avito")["label"], "Авито");
    EXPECT_EQ(platform(view, "yandex")["label"], "Яндекс Недвижимость");
}

// Puts a stored column back however the test ends.
struct Restore {
    // A reference, so the connection must be declared before the Restore: locals are destroyed in
    // reverse order, and the destructor still needs it. It runs on an early return from a failed
    // ASSERT as well.
    tvrl::demo::Connection& db;
    std::string sql;
    tvrl::demo::SqlParams params;
    ~Restore() { db.run(sql, params); }
};

TEST_F(Feeds, AnyTextAListingHoldsArrivesIntactInWellFormedXml) {
    auto db = sample_db();
    const std::int64_t id = published(db, "avito").front();
    const auto before = db.row("SELECT description FROM objects WHERE id = ?", {id});
    // The old value is captured before the update below. A stored NULL goes back as NULL and not
    // as an empty string.
    Restore restore{db,
                    "UPDATE objects SET description = ? WHERE id = ?",
                    {(*before)["description"].is_string()
                         ? tvrl::demo::SqlValue((*before)["description"].get<std::string>())
                         : tvrl::demo::SqlValue(nullptr),
                     id}};
    // Markup, quotes, the end mark of a CDATA section, a comment, text that already looks escaped,
    // and two control characters. The "&amp;" has to arrive as those five characters, so its
    // ampersand must be escaped once more when the feed is written.
    const std::string hostile =
        "<script>alert('x')</script> & \"кавычки\" ]]> <!-- --> &amp; \x01\x1f конец\tстроки";
    // XML 1.0 has no way to hold the characters 0x01 and 0x1f, not even as references, so they are
    // expected to be dropped. The spaces on either side of them stay, which gives the double
    // space; the tab is allowed and stays.
    const std::string readable =
        "<script>alert('x')</script> & \"кавычки\" ]]> <!-- --> &amp;  конец\tстроки";
    db.run("UPDATE objects SET description = ? WHERE id = ?", {hostile, id});
    const json view = overview();
    std::size_t seen = 0;
    for (const auto& shape : kShapes) {
        SCOPED_TRACE(shape.code);
        const auto feed = api.fetch_url(platform(view, shape.code)["feedUrl"].get<std::string>());
        const Parsed parsed = parse(feed.raw, shape);
        ASSERT_TRUE(parsed.well_formed);
        for (const auto& item : parsed.items) {
            if (item.id != id) continue;
            EXPECT_EQ(item.description, readable);
            ++seen;
        }
    }
    // The object was picked from the avito list, so at least one feed must show it. Without this
    // count the test would pass when no feed did.
    EXPECT_GE(seen, 1u);
}

TEST_F(Feeds, CheckCountsEveryListingOnceAndFindsTheSamplesGaps) {
    const json view = overview();
    std::int64_t problems = 0;
    for (const auto& shape : kShapes) {
        SCOPED_TRACE(shape.code);
        const json result = check(shape.code);
        EXPECT_EQ(
            result["validCount"].get<std::int64_t>() + result["errorCount"].get<std::int64_t>(),
            platform(view, shape.code)["inFeedCount"]);
        // errorCount counts listings, while errors has one entry for each problem. With 10
        // listings in the feed, one of them lacking both price and address gives two entries, one
        // id in this set, errorCount 1 and validCount 9.
        std::set<std::int64_t> faulty;
        for (const auto& e : result["errors"]) {
            faulty.insert(e["objectId"].get<std::int64_t>());
            EXPECT_FALSE(e["objectTitle"].get<std::string>().empty());
            EXPECT_FALSE(e["field"].get<std::string>().empty());
            EXPECT_FALSE(e["message"].get<std::string>().empty());
        }
        EXPECT_EQ(result["errorCount"], faulty.size());
        problems += result["errorCount"].get<std::int64_t>();
    }
    EXPECT_GE(problems, 1) << "the sample's listings with gaps are published somewhere";
}

TEST_F(Feeds, CheckNamesTheObjectTheFieldAndTheProblem) {
    auto db = sample_db();
    // SQLite keeps this setting for each connection, so it is changed for this one only.
    db.exec_script("PRAGMA foreign_keys=OFF");  // photos are parked on a negative object id
    // A flat on Авито and Яндекс that passes every check as it stands.
    std::int64_t id = 0;
    std::string title;
    // The count of 2 asks for an enabled publication on both platforms. Candidates come in id
    // order and the first without a single reported problem is taken: a problem it already had
    // could be mistaken for the one a case creates.
    for (const auto& row : db.rows(
             "SELECT o.id, o.title FROM objects o WHERE o.status = 'Active' AND o.property_type IN "
             "('Apartment', 'Room') AND (SELECT COUNT(*) FROM object_publications p WHERE "
             "p.object_id = o.id "
             "AND p.enabled AND p.platform_code IN ('avito', 'yandex')) = 2 ORDER BY o.id")) {
        bool clean = true;
        for (const char* code : {"avito", "yandex"}) {
            const auto answer = check(code);  // kept: the loop walks a part of it
            for (const auto& e : answer["errors"]) clean = clean && e["objectId"] != row["id"];
        }
        if (clean) {
            id = row["id"].get<std::int64_t>();
            title = row["title"].get<std::string>();
            break;
        }
    }
    ASSERT_NE(id, 0) << "the sample has a clean flat on Авито and Яндекс";
    const auto saved = *db.row(
        "SELECT price, address, description, total_area, floor, lat FROM objects WHERE id = ?",
        {id});
    // Gives a saved column back in the type it was stored in. Integers are tested first because
    // is_number holds for them too, and would turn a price of 5000000 into a floating-point value.
    // What is neither number nor string goes back as NULL.
    const auto value = [&](const char* column) -> tvrl::demo::SqlValue {
        const json& v = saved[column];
        if (v.is_number_integer()) return v.get<std::int64_t>();
        if (v.is_number()) return v.get<double>();
        if (v.is_string()) return v.get<std::string>();
        return nullptr;
    };
    struct Case {
        // undo is filled only where the change touches a table other than objects; the columns of
        // objects are put back by the shared statement below.
        std::string platform, change, undo, field, message;
    };
    // Writes all six columns whichever one a case changed. The order of the placeholders must
    // match the values passed in the loop.
    const std::string put_back =
        "UPDATE objects SET price = ?, address = ?, description = ?, total_area = ?, floor = ?, "
        "lat = ? WHERE id = ?";
    // NULL and 0 both count as no price. The short description has 26 characters, under the limit
    // of 50. In a house of 9 floors the flat moves to floor 10. For object 7 the photo rows move
    // to object_id -7, and the undo finds them there and turns them back to 7. Clearing lat alone
    // is enough for the missing-coordinates message.
    const Case cases[] = {
        {"avito", "UPDATE objects SET price = NULL WHERE id = ?", "", "Цена", "не указана цена"},
        {"avito", "UPDATE objects SET price = 0 WHERE id = ?", "", "Цена", "не указана цена"},
        {"avito", "UPDATE objects SET address = '' WHERE id = ?", "", "Адрес", "не указан адрес"},
        {"avito", "UPDATE objects SET description = NULL WHERE id = ?", "", "Описание",
         "нет описания"},
        {"avito", "UPDATE objects SET description = 'Хорошая квартира, звоните.' WHERE id = ?", "",
         "Описание", "описание короче 50 символов"},
        {"avito", "UPDATE objects SET total_area = NULL WHERE id = ?", "", "Площадь",
         "не указана общая площадь"},
        {"avito", "UPDATE objects SET floor = floors_total + 1 WHERE id = ?", "", "Этаж",
         "этаж больше числа этажей в доме"},
        {"avito", "UPDATE object_photos SET object_id = -object_id WHERE object_id = ?",
         "UPDATE object_photos SET object_id = -object_id WHERE object_id = -?", "Фото",
         "нет ни одной фотографии"},
        {"yandex", "UPDATE objects SET lat = NULL WHERE id = ?", "", "Координаты",
         "не указаны координаты — объект не попадёт на карту"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        db.run(c.change, {id});
        const json result = check(c.platform);
        // Put back before the result is judged, so that the next case starts from the same flat
        // with no problems and its own change is the only one in force.
        db.run(put_back, {value("price"), value("address"), value("description"),
                          value("total_area"), value("floor"), value("lat"), id});
        if (!c.undo.empty()) db.run(c.undo, {id});
        const json expected = {
            {"objectId", id}, {"objectTitle", title}, {"field", c.field}, {"message", c.message}};
        std::size_t found = 0;
        for (const auto& e : result["errors"]) found += e == expected;
        // The whole entry must be equal, extra keys included, and must occur exactly once.
        // Problems of other listings may stand beside it.
        EXPECT_EQ(found, 1u) << result["errors"].dump();
    }
    // Shows that the changes were really undone: the flat passes both checks again, as it did when
    // it was picked.
    for (const char* code : {"avito", "yandex"}) {
        const auto answer = check(code);
        for (const auto& e : answer["errors"]) EXPECT_NE(e["objectId"], id) << "put back";
    }
}

TEST_F(Feeds, RenewingTheTokenChangesEveryUrlAndRetiresTheOldOnesAtOnce) {
    const json before = overview();
    const auto renew = api.post("/api/v1/feeds/rotate", json::object(), token("head@tvrl-demo.ru"));
    ASSERT_EQ(renew.status, 204) << renew.raw;
    // The renewal answers 204, which carries no body, so the new token and URLs are read from a
    // second overview.
    const json after = overview();
    EXPECT_NE(before["token"], after["token"]);
    for (const auto& shape : kShapes) {
        SCOPED_TRACE(shape.code);
        const std::string old_url = platform(before, shape.code)["feedUrl"];
        const std::string new_url = platform(after, shape.code)["feedUrl"];
        EXPECT_NE(old_url, new_url);
        // A retired token gets the same 404 as one that never existed.
        EXPECT_EQ(api.fetch_url(old_url).status, 404);
        const auto fresh = api.fetch_url(new_url);
        EXPECT_EQ(fresh.status, 200);
        EXPECT_TRUE(parse(fresh.raw, shape).well_formed);
    }
}

TEST_F(Feeds, UnknownFeedsAndChecksAreRefused) {
    const json view = overview();
    const std::string url = platform(view, "avito")["feedUrl"];
    const std::string base = url.substr(0, url.rfind('/') + 1);  // ".../feeds/<token>/"
    const std::string origin = url.substr(0, url.find("/feeds/"));
    // In turn: an unknown token, a platform that has no feed, a wrong extension after a valid
    // token, and no token at all.
    for (const std::string& wrong :
         {origin + "/feeds/" + std::string(43, 'A') + "/avito.xml", base + "ozon.xml",
          base + "avito.json", origin + "/feeds/avito.xml"}) {
        EXPECT_EQ(api.fetch_url(wrong).status, 404) << wrong;
    }
    const std::string t = token("owner@tvrl-demo.ru");
    // A missing platform is an invalid request, 422; a platform that is named but unknown is 404.
    expect_detail(api.post("/api/v1/feeds/validate", json::object(), t), 422);
    expect_detail(api.post("/api/v1/feeds/validate?platform=ozon", json::object(), t), 404);
}

// Every kind of commercial property either reaches a platform's feed with the platform's word for
// it, or the check says that it does not; pins keep their place.
TEST_F(Feeds, EveryCommercialKindIsExportedOrReported) {
    const std::string owner = token("owner@tvrl-demo.ru");
    // The element that carries the kind of property on each platform. It is read with at, so a
    // platform without an entry here throws and fails the test.
    const std::map<std::string, std::string> type_element = {{"avito", "ObjectType"},
                                                             {"cian", "Category"},
                                                             {"yandex", "commercial-type"},
                                                             {"domclick", "commercial-type"}};
    // The ids created below with their kinds. It separates them from the sample's own listings and
    // tells which objects to archive at the end.
    std::map<std::int64_t, std::string> kinds;
    for (const char* kind :
         {"AutoRepair", "Business", "Hotel", "Land", "Manufacturing", "Office"}) {
        // The coordinates have seven decimals on purpose: they are compared as text below, so
        // printing them with six significant digits, as 45.0355, would fail.
        const json body = {{"title", std::string("Коммерция ") + kind},
                           {"propertyType", "Commercial"},
                           {"dealType", "Sale"},
                           {"price", 9000000},
                           {"totalArea", 120},
                           {"description",
                            "Помещение на первой линии, отдельный вход, парковка у входа, "
                            "все коммуникации."},
                           {"address",
                            {{"value", "г. Краснодар, ул. Красная, д. 1"},
                             {"lat", 45.0354701},
                             {"lon", 38.9753129},
                             {"region", "Краснодарский край"},
                             {"city", "г. Краснодар"}}},
                           {"attributes", {{"commercialType", kind}}}};
        const auto created = api.post("/api/v1/objects", body, owner);
        ASSERT_EQ(created.status, 201) << created.raw;
        const std::string path = "/api/v1/objects/" + std::to_string(created.body["id"].get<int>());
        // Both steps are needed before the feeds are read, since a listing counts as published
        // only when it is Active and enabled for the platform.
        ASSERT_EQ(api.send("PATCH", path + "/status", {{"status", "Active"}}, owner).status, 200);
        for (const auto& shape : kShapes) {
            ASSERT_EQ(api.post(path + "/publication", {{"platform", shape.code}, {"enabled", true}},
                               owner)
                          .status,
                      200);
        }
        kinds[created.body["id"].get<std::int64_t>()] = kind;
    }
    const json view = overview();
    for (const auto& shape : kShapes) {
        SCOPED_TRACE(shape.code);
        const Parsed parsed = parse(
            api.fetch_url(platform(view, shape.code)["feedUrl"].get<std::string>()).raw, shape);
        ASSERT_TRUE(parsed.well_formed);
        std::set<std::int64_t> exported, reported;
        for (const auto& item : parsed.items) {
            if (!kinds.contains(item.id)) continue;
            exported.insert(item.id);
            // at throws when the element is absent, so a listing exported without its kind fails
            // here, as one with an empty kind does.
            EXPECT_FALSE(item.leaves.at(type_element.at(shape.code)).empty()) << kinds[item.id];
            const bool cian = shape.code == "cian";
            const bool avito = shape.code == "avito";
            EXPECT_EQ(item.leaves.at(cian ? "Lat" : avito ? "Latitude" : "latitude"), "45.0354701");
            EXPECT_EQ(item.leaves.at(cian    ? "Lng"
                                     : avito ? "Longitude"
                                             : "longitude"),
                      "38.9753129");
        }
        const json checked = check(shape.code);  // kept: the loop walks a part of it
        for (const auto& e : checked["errors"]) {
            // Other problems of the same listing do not count as reporting its kind.
            if (kinds.contains(e["objectId"].get<std::int64_t>()) && e["field"] == "Тип объекта") {
                reported.insert(e["objectId"].get<std::int64_t>());
            }
        }
        for (const auto& [id, kind] : kinds) {
            // Exactly one of the two must hold. A kind in neither set was dropped silently, and a
            // kind in both is exported although the check says it is not.
            EXPECT_NE(exported.contains(id), reported.contains(id)) << kind;
        }
    }
    // Archived objects are no longer Active, which takes them out of the lists that the other
    // tests compare.
    for (const auto& [id, kind] : kinds) {
        api.send("PATCH", "/api/v1/objects/" + std::to_string(id) + "/status",
                 {{"status", "Archived"}}, owner);
    }
}

}  // namespace
