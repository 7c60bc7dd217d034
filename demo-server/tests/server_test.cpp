// Drives the real demo server executable over HTTP on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include "server_process.hpp"

namespace {

using tvrl::demo::testkit::ApiClient;
using tvrl::demo::testkit::json;
using tvrl::demo::testkit::Response;
using tvrl::demo::testkit::run_server_command;
using tvrl::demo::testkit::ServerProcess;

// One seeded server shared by the tests that only read or add records. It is stopped before the
// program ends so that its exit status counts: a sanitizer report makes it non-zero.
class SharedServer : public ::testing::Environment {
  public:
    static ServerProcess& get() {
        if (!server_) server_ = std::make_unique<ServerProcess>();
        return *server_;
    }
    void TearDown() override {
        if (server_) {
            EXPECT_EQ(server_->stop(), 0) << "the shared demo server did not exit cleanly";
        }
        server_.reset();
    }

  private:
    static inline std::unique_ptr<ServerProcess> server_;
};
const auto* const shared_environment = ::testing::AddGlobalTestEnvironment(new SharedServer);

ServerProcess& shared_server() {
    return SharedServer::get();
}

class DemoServer : public ::testing::Test {
  protected:
    ApiClient api{shared_server().port()};
    std::string token(const std::string& email) {
        return api.login(email)["accessToken"].get<std::string>();
    }
    std::int64_t member_id(const std::string& email) {
        const auto team = api.get("/api/v1/team", token("owner@tvrl-demo.ru"));
        for (const auto& m : team.body) {
            if (m["email"] == email) return m["id"].get<std::int64_t>();
        }
        ADD_FAILURE() << "no member " << email;
        return 0;
    }
};

void expect_detail(const Response& r, int status) {
    EXPECT_EQ(r.status, status) << r.raw;
    ASSERT_TRUE(r.body.is_object()) << r.raw;
    ASSERT_TRUE(r.body.contains("detail")) << r.raw;
    ASSERT_TRUE(r.body["detail"].is_string()) << r.raw;
    EXPECT_FALSE(r.body["detail"].get<std::string>().empty());
}

// --- login ---

TEST_F(DemoServer, LoginAnswersTokenResponseThatOpensTheApi) {
    auto r = api.post(
        "/api/v1/auth/login",
        {{"email", "manager@tvrl-demo.ru"}, {"password", "demo12345"}, {"deviceId", "desktop"}});
    ASSERT_EQ(r.status, 200) << r.raw;
    ASSERT_TRUE(r.body["accessToken"].is_string());
    ASSERT_TRUE(r.body["refreshToken"].is_string());
    EXPECT_NE(r.body["accessToken"], r.body["refreshToken"]);
    EXPECT_EQ(r.body["expiresIn"], 900);
    EXPECT_EQ(api.get("/api/v1/team", r.body["accessToken"].get<std::string>()).status, 200);
}

struct LoginCase {
    const char* name;
    json body;
    int status;
    const char* detail;  // exact text, or nullptr for "any detail"
};

class LoginRefusal : public DemoServer, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginRefusal, IsRefusedWithDetail) {
    const auto& c = GetParam();
    auto r = api.post("/api/v1/auth/login", c.body);
    expect_detail(r, c.status);
    if (c.detail != nullptr) {
        EXPECT_EQ(r.body["detail"], c.detail);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginRefusal,
    ::testing::Values(LoginCase{"WrongPassword",
                                {{"email", "owner@tvrl-demo.ru"}, {"password", "demo1234"}},
                                401,
                                "Неверный email или пароль."},
                      LoginCase{"UnknownEmail",
                                {{"email", "nobody@tvrl-demo.ru"}, {"password", "demo12345"}},
                                401,
                                "Неверный email или пароль."},
                      LoginCase{"NoDesktopAccess",
                                {{"email", "mobile@tvrl-demo.ru"}, {"password", "demo12345"}},
                                403,
                                "Нет доступа к приложению. Обратитесь к администратору агентства."},
                      LoginCase{"Suspended",
                                {{"email", "kuznetsov@tvrl-demo.ru"}, {"password", "demo12345"}},
                                403,
                                "Нет доступа к приложению. Обратитесь к администратору агентства."},
                      LoginCase{"PasswordNotString",
                                {{"email", "owner@tvrl-demo.ru"}, {"password", 12345}},
                                400,
                                nullptr},
                      LoginCase{"NoEmail", {{"password", "demo12345"}}, 400, nullptr}),
    [](const ::testing::TestParamInfo<LoginCase>& param) { return std::string(param.param.name); });

TEST_F(DemoServer, LoginIgnoresEmailCase) {
    EXPECT_TRUE(api.login("Owner@TVRL-demo.ru")["accessToken"].is_string());
}

// --- bearer tokens, expiry and renewal ---

TEST_F(DemoServer, CallsWithoutUsableBearerAreRefused) {
    const std::string valid = token("owner@tvrl-demo.ru");
    for (const std::string& header_token : {std::string(), std::string("garbage"), valid + "x"}) {
        for (const char* path : {"/api/v1/dashboard", "/api/v1/no-such-thing"}) {
            expect_detail(api.get(path, header_token), 401);
        }
    }
}

TEST(DemoServerTokens, AccessExpiresAndRenewalRotatesTheRefreshToken) {
    // Every access token is already expired; a rotated refresh token dies at once.
    ServerProcess server({"--access-ttl", "0", "--refresh-grace", "0"});
    ApiClient api(server.port());
    json first = api.login("owner@tvrl-demo.ru");
    expect_detail(api.get("/api/v1/team", first["accessToken"].get<std::string>()), 401);

    auto renewed = api.post("/api/v1/auth/refresh",
                            {{"refreshToken", first["refreshToken"]}, {"deviceId", "desktop"}});
    ASSERT_EQ(renewed.status, 200) << renewed.raw;
    EXPECT_NE(renewed.body["accessToken"], first["accessToken"]);
    EXPECT_NE(renewed.body["refreshToken"], first["refreshToken"]);

    // The old refresh token died with the renewal; the new one works exactly once.
    expect_detail(api.post("/api/v1/auth/refresh", {{"refreshToken", first["refreshToken"]}}), 401);
    EXPECT_EQ(
        api.post("/api/v1/auth/refresh", {{"refreshToken", renewed.body["refreshToken"]}}).status,
        200);
    expect_detail(
        api.post("/api/v1/auth/refresh", {{"refreshToken", renewed.body["refreshToken"]}}), 401);
    expect_detail(api.post("/api/v1/auth/refresh", {{"refreshToken", "unknown"}}), 401);
    EXPECT_EQ(server.stop(), 0);
}

TEST(DemoServerTokens, ParallelRenewalsWithinTheGraceAllSucceed) {
    // A client renews from each request refused at the same moment, all with one refresh token.
    ServerProcess server({"--access-ttl", "60", "--refresh-grace", "30"});
    ApiClient api(server.port());
    const json first = api.login("manager@tvrl-demo.ru");
    std::vector<json> pairs;
    for (int i = 0; i < 3; ++i) {
        auto renewed = api.post("/api/v1/auth/refresh", {{"refreshToken", first["refreshToken"]}});
        ASSERT_EQ(renewed.status, 200) << renewed.raw;
        pairs.push_back(renewed.body);
    }
    std::set<std::string> refresh_tokens;
    for (const auto& pair : pairs) {
        EXPECT_EQ(api.get("/api/v1/team", pair["accessToken"].get<std::string>()).status, 200);
        refresh_tokens.insert(pair["refreshToken"].get<std::string>());
    }
    EXPECT_EQ(refresh_tokens.size(), pairs.size()) << "each renewal hands out a pair of its own";
    expect_detail(api.post("/api/v1/auth/refresh", {{"refreshToken", "unknown"}}), 401);
    EXPECT_EQ(server.stop(), 0);
}

TEST(DemoServerTokens, RenewedAccessTokenOpensTheApi) {
    ServerProcess server({"--access-ttl", "60"});
    ApiClient api(server.port());
    json first = api.login("manager@tvrl-demo.ru");
    auto renewed = api.post("/api/v1/auth/refresh", {{"refreshToken", first["refreshToken"]}});
    ASSERT_EQ(renewed.status, 200);
    EXPECT_EQ(renewed.body["expiresIn"], 60);
    EXPECT_EQ(api.get("/api/v1/team", renewed.body["accessToken"].get<std::string>()).status, 200);
}

// --- staff directory, files and dashboard ---

TEST_F(DemoServer, TeamListsEveryMemberWithIdNameAndServedAvatar) {
    auto r = api.get("/api/v1/team", token("viewer@tvrl-demo.ru"));
    ASSERT_EQ(r.status, 200);
    ASSERT_TRUE(r.body.is_array());
    EXPECT_GE(r.body.size(), 10u);
    std::set<std::string> roles;
    for (const auto& m : r.body) {
        EXPECT_TRUE(m["id"].is_number_integer());
        EXPECT_TRUE(m["name"].is_string());
        roles.insert(m["roleCode"].get<std::string>());
    }
    EXPECT_EQ(roles, (std::set<std::string>{"owner", "admin", "office_head", "manager", "assistant",
                                            "viewer", "trainee"}));
    auto avatar = api.fetch_url(r.body[0]["avatarUrl"].get<std::string>());
    EXPECT_EQ(avatar.status, 200);
    EXPECT_EQ(avatar.content_type, "image/png");
    EXPECT_EQ(avatar.raw.substr(1, 3), "PNG");
}

TEST_F(DemoServer, FilesOutsideTheFilesFolderAreNotServed) {
    for (const char* path : {"/files/../tvrl-demo.sqlite3", "/files/%2e%2e/tvrl-demo.sqlite3",
                             "/files/photos/none.png"}) {
        EXPECT_EQ(api.get(path).status, 404) << path;
    }
}

TEST_F(DemoServer, DashboardCountsTheSignedInUsersOwnRecords) {
    const std::string email = "manager@tvrl-demo.ru";
    const std::string t = token(email);
    const std::int64_t me = member_id(email);
    auto r = api.get("/api/v1/dashboard", t);
    ASSERT_EQ(r.status, 200) << r.raw;
    for (const char* key : {"myActiveObjects", "myNewLeads", "myInProgressLeads", "myOpenTasks",
                            "myOverdueTasks", "myDraftObjects", "myLeadsWeek", "myObjectViews30"}) {
        ASSERT_TRUE(r.body["kpis"][key].is_number_integer()) << key;
    }
    // The lead figures agree with the lead list filtered to the same member.
    for (auto [kpi, status] :
         {std::pair{"myNewLeads", "New"}, {"myInProgressLeads", "InProgress"}}) {
        auto list = api.get("/api/v1/leads?status=" + std::string(status) +
                                "&manager=" + std::to_string(me) + "&pageSize=1",
                            t);
        EXPECT_EQ(r.body["kpis"][kpi], list.body["total"]) << kpi;
    }
    EXPECT_GT(
        r.body["kpis"]["myActiveObjects"].get<int>() + r.body["kpis"]["myOpenTasks"].get<int>(), 0);
    const auto& recent = r.body["recentLeads"];
    ASSERT_TRUE(recent.is_array());
    ASSERT_FALSE(recent.empty());
    for (std::size_t i = 1; i < recent.size(); ++i) {
        EXPECT_GE(recent[i - 1]["createdAt"].get<std::string>(),
                  recent[i]["createdAt"].get<std::string>());
    }
    for (const char* key : {"id", "contactName", "source", "status", "createdAt"}) {
        EXPECT_TRUE(recent[0].contains(key)) << key;
    }
}

// --- paging and filters ---

TEST_F(DemoServer, PagesPartitionTheListAndAgreeOnTheTotal) {
    const std::string t = token("owner@tvrl-demo.ru");
    auto first = api.get("/api/v1/leads?page=1&pageSize=20", t);
    ASSERT_EQ(first.status, 200);
    const auto total = first.body["total"].get<std::size_t>();
    EXPECT_GE(total, 100u);
    std::set<std::int64_t> seen;
    for (std::size_t page = 1; (page - 1) * 20 < total; ++page) {
        auto r = api.get("/api/v1/leads?page=" + std::to_string(page) + "&pageSize=20", t);
        ASSERT_EQ(r.body["total"], total);
        EXPECT_EQ(r.body["items"].size(), std::min<std::size_t>(20, total - (page - 1) * 20));
        for (const auto& item : r.body["items"]) seen.insert(item["id"].get<std::int64_t>());
    }
    EXPECT_EQ(seen.size(), total);
    auto beyond = api.get("/api/v1/leads?page=1000&pageSize=20", t);
    EXPECT_EQ(beyond.body["items"].size(), 0u);
    EXPECT_EQ(beyond.body["total"], total);
}

TEST_F(DemoServer, FiltersNarrowTheListAndEmptyFiltersAreIgnored) {
    const std::string t = token("owner@tvrl-demo.ru");
    const std::int64_t manager = member_id("manager@tvrl-demo.ru");
    const auto all = api.get("/api/v1/leads?pageSize=100", t).body["total"];
    struct Case {
        std::string query;
        std::string key;
        json value;  // null: the filter is unset and the total is the full one
    };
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
        if (c.value.is_null()) {
            EXPECT_EQ(r.body["total"], all) << c.query;
            continue;
        }
        EXPECT_GT(r.body["total"].get<int>(), 0) << c.query;
        EXPECT_LT(r.body["total"], all) << c.query;
        for (const auto& item : r.body["items"]) EXPECT_EQ(item[c.key], c.value) << c.query;
    }
}

TEST_F(DemoServer, ScopedViewShowsOnlyOwnLeads) {
    const std::string email = "orlova@tvrl-demo.ru";  // trainee: own records only
    const std::int64_t me = member_id(email);
    auto r = api.get("/api/v1/leads?pageSize=100", token(email));
    ASSERT_EQ(r.status, 200) << r.raw;
    ASSERT_GT(r.body["total"].get<int>(), 0);
    for (const auto& item : r.body["items"]) EXPECT_EQ(item["assignedManagerId"], me);
}

TEST_F(DemoServer, BadQueryValuesAreRefused) {
    const std::string t = token("owner@tvrl-demo.ru");
    for (const char* query : {"page=0", "page=abc", "pageSize=1000", "pageSize=-5", "status=Bogus",
                              "manager=x", "manager=0", "source=avito"}) {
        expect_detail(api.get(std::string("/api/v1/leads?") + query, t), 400);
    }
}

// --- creation, validation and permissions ---

TEST_F(DemoServer, CreatedLeadIsListedWithItsHistoryAndClient) {
    const std::string t = token("manager@tvrl-demo.ru");
    const auto before = api.get("/api/v1/leads?pageSize=1", t).body["total"].get<int>();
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
    EXPECT_TRUE(r.body["clientId"].is_number_integer());
    EXPECT_FALSE(r.body["activities"].empty());
    EXPECT_EQ(api.get("/api/v1/leads?pageSize=1", t).body["total"], before + 1);
    auto again = api.get("/api/v1/leads/" + std::to_string(r.body["id"].get<int>()), t);
    EXPECT_EQ(again.body["contactName"], "Тестовый Клиент");
}

TEST_F(DemoServer, InvalidLeadIsRefusedWithEveryFieldError) {
    auto r = api.post("/api/v1/leads",
                      {{"contactName", "  "},
                       {"phone", "+7 (912"},
                       {"email", "no-at-sign"},
                       {"source", "Pigeon"},
                       {"consentGiven", "yes"},
                       {"assignedManagerId", 999999}},
                      token("owner@tvrl-demo.ru"));
    expect_detail(r, 422);
    std::set<std::string> fields;
    for (const auto& e : r.body["errors"]) {
        fields.insert(e["field"].get<std::string>());
        EXPECT_TRUE(e["message"].is_string());
    }
    EXPECT_EQ(fields, (std::set<std::string>{"contactName", "phone", "email", "source",
                                             "consentGiven", "assignedManagerId"}));
    EXPECT_NE(r.body["detail"].get<std::string>().find("«Имя клиента»"), std::string::npos);
}

TEST_F(DemoServer, TextLimitsCountCharactersNotBytes) {
    const std::string t = token("owner@tvrl-demo.ru");
    auto name_of = [](int letters) {
        std::string name;
        for (int i = 0; i < letters; ++i) name += "Ж";
        return name;
    };
    for (auto [letters, status] : {std::pair{200, 201}, {201, 422}}) {
        EXPECT_EQ(api.post("/api/v1/leads", {{"contactName", name_of(letters)}}, t).status, status)
            << letters;
    }
}

TEST_F(DemoServer, WritesBeyondTheRoleAreRefused) {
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
    EXPECT_EQ(api.get("/api/v1/leads", token("viewer@tvrl-demo.ru")).status, 200);
}

// --- bad input never crashes the server ---

TEST_F(DemoServer, BadInputGetsAClientErrorWithDetail) {
    const std::string t = token("owner@tvrl-demo.ru");
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> body;  // none: GET
        int status;
    };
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
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 6; ++c) {
        clients.emplace_back([&, c] {
            ApiClient api(server.port());
            const std::string t = api.login(c % 2 == 0 ? "owner@tvrl-demo.ru"
                                                       : "manager@tvrl-demo.ru")["accessToken"];
            for (int i = 0; i < 10; ++i) failures += round(api, t, c + i);
        });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(server.stop(), 0);  // non-zero when a sanitizer reported anything
}

// --- data folder and command line ---

TEST(DemoServerData, SameSeedGivesTheSameAgency) {
    auto sample = [](const std::vector<std::string>& args) {
        ServerProcess server(args);
        ApiClient api(server.port());
        const std::string t = api.login("owner@tvrl-demo.ru")["accessToken"].get<std::string>();
        json out = json::array();
        const auto page = api.get("/api/v1/leads?pageSize=30", t);
        for (const auto& lead : page.body["items"]) {
            out.push_back({lead["id"], lead["contactName"], lead["status"], lead["source"]});
        }
        return out;
    };
    const json a = sample({"--seed", "42"});
    EXPECT_EQ(a, sample({"--seed", "42"}));
    EXPECT_NE(a, sample({"--seed", "43"}));
}

TEST(DemoServerData, DataSurvivesRestartAndResetStartsOver) {
    ServerProcess first;
    const auto dir = first.data_dir();
    int total = 0;
    {
        ApiClient api(first.port());
        const std::string t = api.login("owner@tvrl-demo.ru")["accessToken"].get<std::string>();
        total = api.get("/api/v1/leads?pageSize=1", t).body["total"].get<int>();
        ASSERT_EQ(api.post("/api/v1/leads", {{"contactName", "Сохранённый"}}, t).status, 201);
    }
    ASSERT_EQ(first.stop(), 0);
    auto total_after = [&](std::vector<std::string> args) {
        ServerProcess again(std::move(args), dir);
        ApiClient api(again.port());
        const std::string t = api.login("owner@tvrl-demo.ru")["accessToken"].get<std::string>();
        return api.get("/api/v1/leads?pageSize=1", t).body["total"].get<int>();
    };
    EXPECT_EQ(total_after({}), total + 1);
    EXPECT_EQ(total_after({"--reset"}), total);
}

TEST_F(DemoServer, SecondServerOnABusyPortFails) {
    auto second = run_server_command({"--port", std::to_string(shared_server().port()),
                                      "--data-dir", shared_server().data_dir().string()});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(api.get("/api/v1/team", token("owner@tvrl-demo.ru")).status, 200);
}

TEST(DemoServerCommandLine, HelpListsOptionsAndBadOptionsFail) {
    auto help = run_server_command({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--port", "--data-dir", "--reset", "--seed", "--access-ttl"}) {
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    }
    for (auto args : {std::vector<std::string>{"--port", "70000"},
                      {"--bogus"},
                      {"--seed"},
                      {"--access-ttl", "-1"}}) {
        EXPECT_EQ(run_server_command(args).status, 2) << args[0];
    }
}

}  // namespace
