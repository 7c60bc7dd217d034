// Variants of the sample agency: texts replaced by probes for the interface's hostile walk, and
// a larger agency for benchmarks.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "db.hpp"
#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

// Runs a server of its own with the probe texts, collects the texts shown by several pages and
// looks for exact matches. A probe that was escaped, trimmed or cut on its way through the
// database and the JSON would not be found.
TEST(DemoServerSample, HostileTextsComeBackByteExactAndLoginsStillWork) {
    ServerProcess server({"--hostile"});
    ApiClient api(server.port());
    const std::string t = api.login("owner@tvrl-demo.ru")["accessToken"].get<std::string>();

    // A multiset keeps repeats, so the test can ask how often a text occurs.
    std::multiset<std::string> texts;
    // Empty fields come as null and are passed over.
    auto collect = [&](const json& value) {
        if (value.is_string()) texts.insert(value.get<std::string>());
    };
    const auto leads = api.get("/api/v1/leads?pageSize=100", t);
    ASSERT_EQ(leads.status, 200);
    for (const auto& lead : leads.body["items"]) {
        collect(lead["contactName"]);
        collect(lead["message"]);
        // e-mails stay real addresses
        if (lead["email"].is_string()) {
            EXPECT_NE(lead["email"].get<std::string>().find('@'), std::string::npos);
        }
    }
    // dump() writes the numeric id as plain digits for the path.
    const auto lead = api.get("/api/v1/leads/" + leads.body["items"][0]["id"].dump(), t);
    for (const auto& a : lead.body["activities"]) {
        collect(a["text"]);
        collect(a["type"]);
    }
    for (const char* list : {"/api/v1/clients?pageSize=100", "/api/v1/tasks?pageSize=100",
                             "/api/v1/calls?pageSize=100"}) {
        const auto r = api.get(list, t);
        ASSERT_EQ(r.status, 200) << list;
        for (const auto& item : r.body["items"]) {
            for (const char* key : {"name", "notes", "title", "description", "status"}) {
                // The three lists have different fields; those an item lacks are skipped.
                if (item.contains(key)) collect(item[key]);
            }
        }
    }
    const auto team = api.get("/api/v1/team", t);
    for (const auto& m : team.body) collect(m["name"]);

    // The file name probe is split into two literals because the f and d after \xAE are hex digits
    // and would be read as part of the escape. Its three bytes are the Unicode right-to-left
    // override.
    for (const std::string& probe : {std::string(R"(<img src=x onerror="top.__probeRan=1">Проба)"),
                                     std::string(R"("><svg onload="top.__probeRan=1">)"),
                                     std::string("javascript:top.__probeRan=1"),
                                     std::string("Договор\xE2\x80\xAE"
                                                 "fdp.exe"),
                                     std::string(5000, 'W')}) {
        // Each probe must occur at least twice. The message is cut to 60 characters because one
        // probe is 5000 long.
        EXPECT_GT(texts.count(probe), 1u) << probe.substr(0, 60);
    }
    // A lead's arrival and an answered call, as the plain sample names them.
    for (const char* sample : {"Ольга Ковалёва", "Иван Смирнов", "Создана", "Отвечен"}) {
        EXPECT_EQ(texts.count(sample), 0u) << sample;
    }

    // Accounts, roles and statuses are untouched: the same logins pass and fail as in the sample.
    for (auto [email, status] : {std::pair{"manager@tvrl-demo.ru", 200},
                                 {"viewer@tvrl-demo.ru", 200},
                                 {"mobile@tvrl-demo.ru", 403},
                                 {"kuznetsov@tvrl-demo.ru", 403}}) {
        // Posts the login directly because the status itself is checked, refusals included.
        auto r = api.post("/api/v1/auth/login",
                          {{"email", email}, {"password", "demo12345"}, {"deviceId", "test"}});
        EXPECT_EQ(r.status, status) << email;
    }
    const std::string m = api.login("manager@tvrl-demo.ru")["accessToken"].get<std::string>();
    EXPECT_EQ(api.get("/api/v1/dashboard", m).status, 200);
}

TEST(DemoServerSample, ScaleMultipliesTheRecordsAndTheirFilesServe) {
    const char* tables[] = {"objects", "leads", "tasks", "calls", "member_activity"};
    // Starts a server with the given arguments and returns its row counts, read straight from the
    // database file, plus the total of leads the API reports. Server and connection are local, so
    // each call counts its own data.
    auto seeded = [&](std::vector<std::string> args) {
        ServerProcess server(std::move(args));
        tvrl::demo::Connection db(server.data_dir() / "tvrl-demo.sqlite3");
        std::map<std::string, std::int64_t> counts;
        for (const char* table : tables) {
            counts[table] = db.integer(std::string("SELECT COUNT(*) FROM ") + table).value_or(0);
        }
        ApiClient api(server.port());
        const std::string t = api.login("owner@tvrl-demo.ru")["accessToken"].get<std::string>();
        // The total covers the whole list and not the page, so a page of one lead is enough.
        counts["leads listed"] = api.get("/api/v1/leads?pageSize=1", t).body["total"].get<int>();
        // The last object's photo is one of the shared ones at scale 3: it still serves.
        const std::string photo = (*db.row(
            "SELECT thumb_path FROM object_photos ORDER BY id DESC LIMIT 1"))["thumb_path"];
        const auto served = api.get("/files/" + photo);
        EXPECT_EQ(served.status, 200) << photo;
        EXPECT_EQ(served.raw.substr(1, 3), "PNG");
        return counts;
    };
    const auto one = seeded({});
    const auto three = seeded({"--scale", "3"});
    // Fixed numbers pin the plain sample, since counts of zero would also pass the comparison that
    // follows.
    EXPECT_EQ(one.at("objects"), 60);
    EXPECT_EQ(one.at("leads listed"), 120);
    // With 60 objects and 120 leads at the start, scale 3 must give 180 and 360.
    for (const auto& [what, count] : one) EXPECT_EQ(three.at(what), 3 * count) << what;
}

}  // namespace
