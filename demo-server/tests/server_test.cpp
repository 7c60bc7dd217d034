// What every endpoint shares: bad input, files, load, the data folder and the command line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

// Tests on this fixture share one running server. Those that stop, restart or configure a server
// use plain TEST and start their own process.
class Server : public SharedServerTest {};

TEST_F(Server, FilesOutsideTheFilesFolderAreNotServed) {
    // The first two paths climb out of the folder to the database file, once with plain dots and
    // once with percent-encoded ones. The third stays inside but names no file, and gets the same
    // 404.
    for (const char* path : {"/files/../tvrl-demo.sqlite3", "/files/%2e%2e/tvrl-demo.sqlite3",
                             "/files/photos/none.png"}) {
        EXPECT_EQ(api.get(path).status, 404) << path;
    }
}

// --- bad input never crashes the server ---

TEST_F(Server, BadInputGetsAClientErrorWithDetail) {
    const std::string t = token("owner@tvrl-demo.ru");
    struct Case {
        const char* name;
        std::string path;
        // An empty string is still a body: the "empty body" row is sent as a POST, and only
        // nullopt turns a row into a GET.
        std::optional<std::string> body;  // none: GET
        int status;
    };
    // The status tells how far a request got: 400 when the body is not a JSON object, 413 when it
    // is too large (2 << 20 is 2,097,152 bytes), 422 when the object parses but a field has the
    // wrong type. An id too big for 64 bits is answered like an unknown one, with 404.
    const Case cases[] = {
        {"malformed JSON", "/api/v1/leads", std::string("{\"contactName\":"), 400},
        {"array body", "/api/v1/leads", std::string("[1,2]"), 400},
        {"string body", "/api/v1/leads", std::string("\"lead\""), 400},
        {"empty body", "/api/v1/leads", std::string(""), 400},
        {"deep nesting", "/api/v1/leads", std::string(100000, '['), 400},
        {"oversized body", "/api/v1/leads", std::string(2 << 20, ' '), 413},
        {"wrong type", "/api/v1/leads", std::string(R"({"contactName": 5})"), 422},
        {"unknown id", "/api/v1/leads/999999", std::nullopt, 404},
        {"huge id", "/api/v1/leads/99999999999999999999999", std::nullopt, 404},
        {"unknown path", "/api/v1/nothing-here", std::nullopt, 404},
        {"login not JSON", "/api/v1/auth/login", std::string("email=a&password=b"), 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = c.body ? api.post_raw(c.path, *c.body, t) : api.get(c.path, t);
        expect_detail(r, c.status);
    }
    EXPECT_EQ(api.get("/api/v1/team", t).status, 200);  // still serving
}

TEST(DemoServerLoad, ConcurrentClientsAreAllServed) {
    ServerProcess server;
    // Returns how many of its three requests failed, 0 to 3. 1 + n % 6 keeps the page between 1
    // and 6: for n = 14, the last round of the last thread, it is page 3.
    auto round = [&](ApiClient& api, const std::string& t, int n) {
        int failed = api.get("/api/v1/leads?page=" + std::to_string(1 + n % 6), t).status != 200;
        failed += api.get("/api/v1/dashboard", t).status != 200;
        failed +=
            api.post("/api/v1/leads", {{"contactName", "Параллельный клиент"}}, t).status != 201;
        return failed;
    };
    // One round first on this thread: cpp-httplib (built without ThreadSanitizer) initialises
    // function-local statics on first use, and a first use from several threads at once would be
    // reported as a race that only exists for the sanitizer.
    {
        ApiClient api(server.port());
        ASSERT_EQ(round(api, api.login("owner@tvrl-demo.ru")["accessToken"], 0), 0);
    }
    // Threads only add to this counter, and the main thread checks it once they have joined. It is
    // atomic because six threads write to it.
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 6; ++c) {
        // c is copied because the loop goes on changing it while the threads run. The rest is
        // captured by reference, which holds only because the threads are joined before these
        // locals go out of scope.
        clients.emplace_back([&, c] {
            // Each thread has its own client and its own login, so no connection or token is
            // shared between threads.
            ApiClient api(server.port());
            const std::string t = api.login(c % 2 == 0 ? "owner@tvrl-demo.ru"
                                                       : "manager@tvrl-demo.ru")["accessToken"];
            for (int i = 0; i < 10; ++i) failures += round(api, t, c + i);
        });
    }
    // Joining comes before failures is read and before the server is stopped; otherwise requests
    // still in flight would count as failures or be missed.
    for (auto& t : clients) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(server.stop(), 0);  // non-zero when a sanitizer reported anything
}

// --- data folder and command line ---

TEST(DemoServerData, SameSeedGivesTheSameAgency) {
    // Starts a server with the given options and returns four fields of its first 30 leads. The
    // server lives only as long as the call, so each sample comes from a process of its own.
    auto sample = [](const std::vector<std::string>& args) {
        ServerProcess server(args);
        ApiClient api(server.port());
        const std::string t = api.login("owner@tvrl-demo.ru")["accessToken"].get<std::string>();
        json out = json::array();
        const auto page = api.get("/api/v1/leads?pageSize=30", t);
        for (const auto& lead : page.body["items"]) {
            // A braced list of four values is stored as one nested array, so two samples are equal
            // only if the leads match field by field and in the same order.
            out.push_back({lead["id"], lead["contactName"], lead["status"], lead["source"]});
        }
        return out;
    };
    const json a = sample({"--seed", "42"});
    EXPECT_EQ(a, sample({"--seed", "42"}));
    // This also guards the check above: if the samples were empty, they would be equal here and
    // the test would fail.
    EXPECT_NE(a, sample({"--seed", "43"}));
}

TEST(DemoServerData, DataSurvivesRestartAndResetStartsOver) {
    ServerProcess first;
    // The folder is noted while the first server runs, so that later servers can be started on the
    // same data.
    const auto dir = first.data_dir();
    int total = 0;
    {
        ApiClient api(first.port());
        const std::string t = api.login("owner@tvrl-demo.ru")["accessToken"].get<std::string>();
        // The total is read before the new lead is added, so it is the size of the seeded list:
        // total + 1 means the lead was kept, total means the data was made anew.
        total = api.get("/api/v1/leads?pageSize=1", t).body["total"].get<int>();
        ASSERT_EQ(api.post("/api/v1/leads", {{"contactName", "Сохранённый"}}, t).status, 201);
    }
    // The first server must have exited before another one opens the same folder.
    ASSERT_EQ(first.stop(), 0);
    auto total_after = [&](std::vector<std::string> args) {
        ServerProcess again(std::move(args), dir);
        ApiClient api(again.port());
        const std::string t = api.login("owner@tvrl-demo.ru")["accessToken"].get<std::string>();
        return api.get("/api/v1/leads?pageSize=1", t).body["total"].get<int>();
    };
    // The order matters: the plain restart has to come first, because --reset drops the added lead
    // for good.
    EXPECT_EQ(total_after({}), total + 1);
    EXPECT_EQ(total_after({"--reset"}), total);
}

TEST_F(Server, SecondServerOnABusyPortFails) {
    // The second process gets both the port and the data folder of the running server. It has to
    // give up with status 1, and the request after it shows that the first server still answers.
    auto second = run_server_command({"--port", std::to_string(shared_server().port()),
                                      "--data-dir", shared_server().data_dir().string()});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(api.get("/api/v1/team", token("owner@tvrl-demo.ru")).status, 200);
}

TEST(DemoServerLog, OneLinePerRequestWithoutSecrets) {
    // The process id keeps test runs that go on at the same time from writing to one file.
    const auto file = std::filesystem::temp_directory_path() /
                      ("tvrl-demo-log-" + std::to_string(::getpid()) + ".txt");
    json tokens;
    auto requests = [&](std::vector<std::string> args) {
        ServerProcess server(std::move(args), std::nullopt, file);
        ApiClient api(server.port());
        // Kept outside the lambda for the search for secrets at the end. Each run overwrites it,
        // so it ends up holding the tokens of the --log run, whose lines are searched.
        tokens = api.login("owner@tvrl-demo.ru");
        const std::string t = tokens["accessToken"].get<std::string>();
        EXPECT_EQ(api.get("/api/v1/leads?page=2&pageSize=5&search=query-text", t).status, 200);
        api.get("/pay/AbCdEfGhIjKlMnOpQrStUvWx");
        // The server is stopped before the file is read, so lines still being written are not
        // missed.
        EXPECT_EQ(server.stop(), 0);
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Removed after each run, so the lines of one run cannot be counted in the next.
        std::filesystem::remove(file);
        return lines;
    };
    EXPECT_EQ(requests({}), std::vector<std::string>{});
    const auto lines = requests({"--log"});
    // A line is written once its answer has gone out, so a request answered just before the
    // next one was sent may be written after it: the lines are compared in any order.
    ASSERT_EQ(lines.size(), 3u);
    // regex_match has to cover the whole line, so a query string left after /api/v1/leads would
    // break the match. With three lines in all and each pattern matching exactly one, no line is
    // left unexplained.
    for (const char* expected : {R"(POST /api/v1/auth/login 200 \d+ ms)",
                                 R"(GET /api/v1/leads 200 \d+ ms)", R"(GET /pay/… \d{3} \d+ ms)"}) {
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return std::regex_match(line, std::regex(expected));
                                }),
                  1)
            << expected;
    }
    for (const std::string& secret :
         {std::string("demo12345"), tokens["accessToken"].get<std::string>(),
          tokens["refreshToken"].get<std::string>(), std::string("query-text"),
          std::string("AbCdEfGhIjKlMnOpQrStUvWx"), std::string("Bearer")}) {
        for (const auto& line : lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST(DemoServerCommandLine, HelpListsOptionsAndBadOptionsFail) {
    auto help = run_server_command({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--port", "--data-dir", "--reset", "--seed", "--scale", "--hostile",
                               "--log", "--access-ttl", "--head-timeout"}) {
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    }
    // Only the first element spells out its type; the other braced lists convert to it. The rows
    // cover a port above 65535, an unknown option, an option without its value and numbers below
    // the allowed range. They exit with 2, unlike the busy port, which exits with 1.
    for (auto args : {std::vector<std::string>{"--port", "70000"},
                      {"--bogus"},
                      {"--seed"},
                      {"--scale", "0"},
                      {"--access-ttl", "-1"},
                      {"--head-timeout", "0"}}) {
        EXPECT_EQ(run_server_command(args).status, 2) << args[0];
    }
}

}  // namespace
