/*
 * Exercises the API client from the outside: scripted servers give the answers, and the tests
 * compare the displayed result, the session, the stored secret and the requests that arrived.
 * Three tables cover plain answers, renewal after a 401 and login; the single tests cover request
 * forming, redirects, failing stores and a renewal that overlaps another call. Handlers tell the
 * starting session from the renewed one by the bearer text, access-1 against access-2.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "client_fixture.hpp"

using namespace tvrl;
using api::Json;
using test::Answer;
using test::ClientUnderTest;
using test::kSession;
using test::ScriptedServer;

namespace {

// Folds success and failure into one string, so that a table row needs a single expected value.
// The "error: " prefix keeps a refusal apart from a JSON value with the same text.
std::string outcome(const api::Result<api::JsonText>& result) {
    return result ? result.value().tree().dump() : "error: " + result.error().display_text();
}

}  // namespace

struct AnswerCase {
    int status;
    std::string body;
    std::string expected;  // the JSON value dumped, or "error: " + the display text
};
// GoogleTest finds this overload when it prints a parameter; the cut keeps the 200000-byte nested
// body out of the test output.
inline void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.status << " " << c.body.substr(0, 60);
}

// Takes a string rather than a char because "я" is two bytes in UTF-8: 400 repeats make 800 bytes.
std::string repeat(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// Depth 2 gives "[[]]": valid JSON whose nesting equals `depth`, for any depth from 1 up.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

class RequestAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(RequestAnswers, BecomeAValueOrAText) {
    const auto& c = GetParam();
    // The answer is labelled text/plain on purpose of the table: its JSON bodies must be parsed
    // all the same, so the result may not hang on the content type.
    ScriptedServer server([&](const test::Received&) {
        return Answer{c.status, c.body, "text/plain"};
    });
    ClientUnderTest t(server.base_url(), kSession);
    EXPECT_EQ(outcome(t.client->request("GET", "/api/v1/x", nullptr)), c.expected);
    EXPECT_EQ(server.received().size(), 1u) << "a refusal other than 401 is never renewed";
}

// A successful answer whose body is empty, blank or unparsable becomes null. A refusal shows its
// `detail` when that is a string, otherwise the raw body, and "Ошибка" with the status when the
// body is empty. The invalid byte FF comes back as the three bytes of U+FFFD. The last row has 400
// two-byte letters and keeps 300 of them, so the limit counts characters; counted in bytes it
// would keep 150.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestAnswers,
    testing::Values(AnswerCase{200, R"({"b":1,"a":[true,null]})", R"({"b":1,"a":[true,null]})"},
                    AnswerCase{204, "", "null"}, AnswerCase{200, " \n ", "null"},
                    AnswerCase{200, "plain text", "null"},
                    AnswerCase{200, R"("text")", R"("text")"}, AnswerCase{200, "[1,2]", "[1,2]"},
                    AnswerCase{200, "\"a\xFF\"", "\"a\xEF\xBF\xBD\""},
                    AnswerCase{404, "", "error: Ошибка 404"},
                    AnswerCase{403, R"({"detail":"Недостаточно прав"})",
                               "error: Недостаточно прав"},
                    AnswerCase{422, R"({"detail":[1]})", R"(error: {"detail":[1]})"},
                    AnswerCase{500, "<h1>down</h1>", "error: <h1>down</h1>"},
                    // Nesting up to the limit is an answer; deeper is unparsable.
                    AnswerCase{200, nested(512), nested(512)}, AnswerCase{200, nested(513), "null"},
                    AnswerCase{200, nested(100000), "null"},
                    AnswerCase{200, R"(["[[[[", {"a":"]]]"}])", R"(["[[[[",{"a":"]]]"}])"},
                    // A server's text is cut to a readable length.
                    AnswerCase{500, std::string(400, 'x'), "error: " + std::string(300, 'x') + "…"},
                    AnswerCase{409, R"({"detail":")" + repeat("я", 400) + R"("})",
                               "error: " + repeat("я", 300) + "…"}));

TEST(Request, MethodIsUpperCasedOrRefusedBeforeSending) {
    ScriptedServer server([](const test::Received&) { return Answer{200, "{}"}; });
    ClientUnderTest t(server.base_url(), kSession);
    ASSERT_TRUE(t.client->request("patch", "/api/v1/a", nullptr));
    ASSERT_TRUE(t.client->request("Delete", "/api/v1/b", nullptr));
    // An empty name, a space, a line break that would start a header of its own, and a look-alike
    // of GET whose middle letter is Cyrillic. The last one fails any check that accepts letters
    // beyond ASCII.
    for (const char* bad : {"", "GE T", "G\r\nX: y", "GЕT"}) {
        auto result = t.client->request(bad, "/api/v1/c", nullptr);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().display_text(), std::string("неизвестный метод ") + bad);
    }
    const auto received = server.received();
    // Two valid calls, two requests: the four refused methods left no trace on the server. The
    // assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].method, "PATCH");
    EXPECT_EQ(received[1].method, "DELETE");
}

TEST(Request, SendsBearerAndJsonBodyOnlyWhenGiven) {
    ScriptedServer server([](const test::Received&) { return Answer{200, "{}"}; });
    ClientUnderTest t(server.base_url(), kSession);
    // nullptr means no body and no content type, while the empty object in the next call is a real
    // body, "{}". The query already holds %20 and must arrive unchanged, not escaped a second
    // time.
    ASSERT_TRUE(t.client->request("POST", "/api/v1/a?x=%20y", nullptr));
    ASSERT_TRUE(t.client->request("PUT", "/api/v1/b", Json::object()));
    ASSERT_TRUE(t.client->request("POST", "/api/v1/c", Json::parse(R"({"z":"я","a":[1]})")));
    const auto r = server.received();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].path, "/api/v1/a?x=%20y");
    EXPECT_EQ(r[0].authorization, "Bearer access-1");
    EXPECT_FALSE(r[0].has_content_type);
    EXPECT_EQ(r[0].body, "");
    EXPECT_EQ(r[1].content_type, "application/json");
    EXPECT_EQ(r[1].body, "{}");
    EXPECT_EQ(r[2].body, R"({"z":"я","a":[1]})");
}

TEST(Request, WithoutSessionOrWithAForeignPathNothingIsSent) {
    ScriptedServer server([](const test::Received&) { return Answer{200, "{}"}; });
    // Built without a session, so the call must fail before it reaches the network.
    ClientUnderTest signed_out(server.base_url());
    EXPECT_EQ(outcome(signed_out.client->request("GET", "/api/v1/a", nullptr)),
              "error: не авторизован");
    ClientUnderTest signed_in(server.base_url(), kSession);
    // Joined to the base URL, "@localhost:<port>/x" names that other host (the base becomes its
    // user name): it must not hear of the call, let alone get the token.
    ScriptedServer other([](const test::Received&) { return Answer{200, "{}"}; });
    // The text after the last colon of the base URL is the port: with a base ending in ":8080" the
    // path becomes "@localhost:8080/x".
    const std::string foreign =
        "@localhost:" + other.base_url().substr(other.base_url().rfind(':') + 1) + "/x";
    // None of these begins with a slash. Appended to the base URL as they are, they would run on
    // from its host and port instead of starting a path.
    for (const std::string& path :
         {foreign, std::string(), std::string(".evil.example/"), std::string("api/v1/a")}) {
        auto result = signed_in.client->request("GET", path, nullptr);
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error().display_text(),
                  "сеть: путь запроса должен начинаться с «/»: " + path);
    }
    EXPECT_TRUE(server.received().empty());
    EXPECT_TRUE(other.received().empty());
}

// A redirect is the server's answer, never followed: the token stays with the API origin.
TEST(Request, RedirectsAreAnswersNotFollowed) {
    ScriptedServer other([](const test::Received&) { return Answer{200, "{}"}; });
    // A 307 asks for the same method and body to be sent again, a 302 on a GET for a plain new
    // request, so both kinds of following are covered.
    for (const auto& [method, status] :
         {std::pair{"GET", "302 Found"}, std::pair{"POST", "307 Temporary Redirect"}}) {
        // The zero Content-Length ends the answer at once; without it the client would have to
        // wait for the connection to close.
        const std::string head = "HTTP/1.1 " + std::string(status) +
                                 "\r\nLocation: " + other.base_url() +
                                 "/api/v1/a\r\nContent-Length: 0\r\n\r\n";
        test::RawServer server(
            [&](test::RawServer&, test::Socket s) { test::RawServer::send_all(s, head); });
        ClientUnderTest t(server.base_url(), kSession);
        // Constructing a string from `status` and 3 keeps its first three characters, so "302
        // Found" is expected as "Ошибка 302".
        EXPECT_EQ(outcome(t.client->request(method, "/api/v1/a", nullptr)),
                  "error: Ошибка " + std::string(status, 3))
            << method;
    }
    EXPECT_TRUE(other.received().empty());
}

// A space or a line break cannot be part of a request line: refused, never sent as it stands.
TEST(Request, APathThatCannotFormAUrlIsANetworkError) {
    ScriptedServer server([](const test::Received&) { return Answer{200, "{}"}; });
    ClientUnderTest t(server.base_url(), kSession);
    for (const std::string path : {"/api/v1/a b", "/api/v1/a\r\nX-Injected: 1"}) {
        const auto result = t.client->request("GET", path, nullptr);
        ASSERT_FALSE(result) << path;
        // rfind with position 0 can match only at the start, which makes this a prefix test; the
        // reason after "сеть: " is left open.
        EXPECT_EQ(result.error().display_text().rfind("сеть: ", 0), 0u)
            << result.error().display_text();
    }
    EXPECT_TRUE(server.received().empty());
}

TEST(Request, NetworkFailureIsANetworkError) {
    // Port 1 on the loopback address is expected to have no listener, so the connection is refused
    // without leaving the machine.
    ClientUnderTest t("http://127.0.0.1:1", kSession);
    auto result = t.client->request("GET", "/api/v1/a", nullptr);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display_text().rfind("сеть: ", 0), 0u)
        << result.error().display_text();
    // A failed connection says nothing about the tokens, so the session has to survive it.
    EXPECT_TRUE(t.client->is_authenticated());
}

// The server refuses access-1 once; what happens next depends on how it answers the renewal.
struct RenewalCase {
    const char* name;
    // What the refresh path answers.
    Answer renewal;
    // What a request gets once it no longer carries access-1; rows whose renewal fails do not
    // reach it.
    Answer repeat;
    std::string expected;
    bool session_kept;
    // Empty when no session remains; the checks of the access token and the stored secret are then
    // skipped.
    std::optional<api::Tokens> session_after;
};
inline void PrintTo(const RenewalCase& c, std::ostream* os) {
    *os << c.name;
}

class Renewal : public testing::TestWithParam<RenewalCase> {};

TEST_P(Renewal, HappensOnceAfterA401) {
    const auto& c = GetParam();
    ScriptedServer server([&](const test::Received& r) {
        // The path has to be tested first: a renewal carries no bearer, so it would otherwise slip
        // past the access-1 test and get the repeat's answer.
        if (r.path == "/api/v1/auth/refresh") return c.renewal;
        if (r.authorization == "Bearer access-1") return Answer{401, R"({"detail":"истёк"})"};
        return c.repeat;
    });
    ClientUnderTest t(server.base_url(), kSession);
    // The PUT has a body so that the repeat can be compared with the first attempt in full.
    EXPECT_EQ(outcome(t.client->request("PUT", "/api/v1/deals/3", Json{{"v", 1}})), c.expected);
    EXPECT_EQ(t.client->is_authenticated(), c.session_kept);
    // Memory and store must agree: a pair renewed in one but not the other would be lost, or come
    // back spent, at the next start.
    if (c.session_after) {
        EXPECT_EQ(t.client->access_token(), c.session_after->access);
        EXPECT_EQ(t.stored_secret(), api::encode_stored_tokens(*c.session_after));
    }
    if (!c.session_kept) {
        EXPECT_EQ(t.stored_secret(), std::nullopt);
    }

    const auto r = server.received();
    // The refused call and the renewal are there in each row; a third request follows only when
    // the renewal gave a usable pair.
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[1].path, "/api/v1/auth/refresh");
    EXPECT_EQ(r[1].body, R"({"refreshToken":"refresh-1","deviceId":"desktop"})");
    // The refresh token goes in the body; the refused access token must not go along in a header.
    EXPECT_EQ(r[1].authorization, "");
    // The repeat must equal the first request in method, path and body, and differ in its bearer
    // alone.
    if (r.size() == 3) {
        EXPECT_EQ(r[2].method, r[0].method);
        EXPECT_EQ(r[2].path, r[0].path);
        EXPECT_EQ(r[2].body, r[0].body);
        EXPECT_EQ(r[2].authorization, "Bearer access-2");
    }
}

// A renewal refused with 401 or 400 ends the session. An answer without refreshToken cannot be
// decoded and proves nothing about the old pair, so that pair stays. When the repeat itself gets a
// 401, its own text is shown and the new pair is kept.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, Renewal,
    testing::Values(RenewalCase{"accepted", test::token_answer("access-2", "refresh-2"),
                                Answer{200, R"({"ok":1})"}, R"({"ok":1})", true,
                                api::Tokens{"access-2", "refresh-2"}},
                    RenewalCase{"refused401", Answer{401, R"({"detail":"нет"})"}, Answer{200, "{}"},
                                "error: не авторизован", false, std::nullopt},
                    RenewalCase{"refused400", Answer{400, ""}, Answer{200, "{}"},
                                "error: не авторизован", false, std::nullopt},
                    RenewalCase{
                        "undecodable", Answer{200, R"({"accessToken":"x"})"}, Answer{200, "{}"},
                        "error: сеть: ответ сервера с токенами не разобран", true, kSession},
                    RenewalCase{"repeat401", test::token_answer("access-2", "refresh-2"),
                                Answer{401, R"({"detail":"снова нет"})"}, "error: снова нет", true,
                                api::Tokens{"access-2", "refresh-2"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct LoginCase {
    const char* name;
    Answer answer;
    std::string expected_error;  // empty: success; a trailing '*' matches a prefix
};
inline void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.name;
}

class Login : public testing::TestWithParam<LoginCase> {};

TEST_P(Login, MapsTheAnswer) {
    const auto& c = GetParam();
    ScriptedServer server([&](const test::Received&) { return c.answer; });
    // An earlier session is in place, so the failing rows can show that it is left alone.
    ClientUnderTest t(server.base_url(), api::Tokens{"old-a", "old-r"});
    const auto status = t.client->login(" Ivan@Example.ru ", " pass word ");

    const auto r = server.received();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].path, "/api/v1/auth/login");
    // The spaces and the capital letters arrive exactly as typed: the client neither trims nor
    // lower-cases the email or the password.
    EXPECT_EQ(r[0].body,
              R"({"email":" Ivan@Example.ru ","password":" pass word ","deviceId":"desktop"})");
    EXPECT_EQ(r[0].authorization, "");
    // This branch returns early, which also keeps back() below from being called on an empty
    // string.
    if (c.expected_error.empty()) {
        ASSERT_TRUE(status);
        EXPECT_EQ(t.client->access_token(), "A");
        EXPECT_EQ(t.stored_secret(), R"({"access":"A","refresh":"R"})");
        return;
    }
    ASSERT_FALSE(status);
    const std::string text = status.error().display_text();
    // Dropping the star leaves the prefix: "сеть: *" accepts any text that starts with "сеть: ".
    if (c.expected_error.back() == '*') {
        EXPECT_EQ(text.rfind(c.expected_error.substr(0, c.expected_error.size() - 1), 0), 0u)
            << text;
    } else {
        EXPECT_EQ(text, c.expected_error);
    }
    EXPECT_EQ(t.client->access_token(), "old-a") << "a failed login keeps the previous session";
}

// 401 and 403 have fixed texts of their own, whatever the body says; other failures are shown as
// network errors. The last row holds two good tokens, yet its expiresIn of 0.5 makes
// decode_token_response reject the whole answer.
INSTANTIATE_TEST_SUITE_P(
    Answers, Login,
    testing::Values(
        LoginCase{"ok", {200, R"({"accessToken":"A","refreshToken":"R"})"}, ""},
        LoginCase{"okWithExpiry", test::token_answer("A", "R"), ""},
        LoginCase{"wrongPassword", {401, R"({"detail":"x"})"}, "Неверный email или пароль."},
        LoginCase{"noDesktopAccess",
                  {403, ""},
                  "Нет доступа к приложению. Обратитесь к администратору агентства."},
        LoginCase{
            "serverError", {500, R"({"detail":"boom"})"}, "сеть: сервер ответил статусом 500*"},
        LoginCase{"emptyBody", {200, ""}, "сеть: *"},
        LoginCase{"fractionExpiry",
                  {200, R"({"accessToken":"A","refreshToken":"R","expiresIn":0.5})"},
                  "сеть: *"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Session, StartsFromTheStoreWithoutContactingTheServer) {
    ScriptedServer server([](const test::Received&) { return Answer{200, "{}"}; });
    ClientUnderTest stored(server.base_url(), kSession);
    EXPECT_TRUE(stored.client->is_authenticated());
    EXPECT_TRUE(server.received().empty());
    ASSERT_TRUE(stored.client->request("GET", "/api/v1/a", nullptr));
    // at() throws when nothing was received, where operator[] would read past the end.
    EXPECT_EQ(server.received().at(0).authorization, "Bearer access-1");

    // This entry has no `refresh`, so decode_stored_tokens yields nothing and the client starts
    // signed out.
    auto odd = std::make_unique<api::MemoryCredentialStore>(R"({"access":"a"})");
    // The plain pointer is taken before the move and may be used only while the client keeps the
    // store alive.
    auto* odd_store = odd.get();
    api::ApiClient client(server.base_url(), std::move(odd));
    EXPECT_FALSE(client.is_authenticated());
    EXPECT_EQ(odd_store->read().value(), R"({"access":"a"})") << "an unusable entry is left as is";
}

TEST(Session, LogoutDeletesTheEntryAndNeedsNone) {
    // With nobody expected to listen there, the logout has to succeed without a server's consent.
    ClientUnderTest t("http://127.0.0.1:1", kSession);
    t.client->logout();
    EXPECT_FALSE(t.client->is_authenticated());
    EXPECT_EQ(t.stored_secret(), std::nullopt);
    // The second logout finds no session and no entry, and must be harmless.
    t.client->logout();
    EXPECT_FALSE(t.client->is_authenticated());
    EXPECT_EQ(outcome(t.client->request("GET", "/api/v1/a", nullptr)), "error: не авторизован");
    EXPECT_FALSE(t.client->refresh());
}

// A credential store that refuses everything: the session still works for this run.
class BrokenStore final : public api::CredentialStore {
  public:
    // A failed read differs from an empty store, yet the client must start signed out in both
    // cases.
    api::Result<std::optional<std::string>> read() override {
        return api::ApiError::keychain("locked");
    }
    api::Status write(std::string_view) override { return api::ApiError::keychain("locked"); }
    api::Status remove() override { return api::ApiError::keychain("locked"); }
};

TEST(Session, StoreFailuresAreIgnored) {
    ScriptedServer server([](const test::Received&) { return test::token_answer("A", "R"); });
    api::ApiClient client(server.base_url(), std::make_unique<BrokenStore>());
    EXPECT_FALSE(client.is_authenticated());
    // The write fails inside this call; login still reports success because the pair is held in
    // memory.
    ASSERT_TRUE(client.login("a@b.ru", "p"));
    EXPECT_TRUE(client.is_authenticated());
    client.logout();
    EXPECT_FALSE(client.is_authenticated());
}

// A store that keeps what it has but takes nothing new (the Windows store refuses a pair over its
// size limit): the pair the server rotated away must not stay stored.
class FullStore final : public api::CredentialStore {
  public:
    explicit FullStore(std::string secret) : kept_(std::move(secret)) {}
    api::Result<std::optional<std::string>> read() override { return kept_; }
    // Refuses without touching kept_, so an old secret stays until remove() is called.
    api::Status write(std::string_view) override { return api::ApiError::keychain("too large"); }
    api::Status remove() override {
        kept_.reset();
        return api::Done{};
    }
    // Public so that the test can look at what is stored without going through read().
    std::optional<std::string> kept_;
};

TEST(Session, APairThatCannotBeStoredLeavesNoOldOneStored) {
    ScriptedServer server([](const test::Received& r) {
        if (r.path == "/api/v1/auth/refresh") return test::token_answer("access-2", "refresh-2");
        if (r.authorization == "Bearer access-1") return Answer{401, ""};
        return Answer{200, "{}"};
    });
    auto store = std::make_unique<FullStore>(R"({"access":"access-1","refresh":"refresh-1"})");
    auto* kept = store.get();
    api::ApiClient client(server.base_url(), std::move(store));
    ASSERT_TRUE(client.is_authenticated());
    ASSERT_TRUE(client.request("GET", "/api/v1/a", nullptr));
    // The path here: access-1 gets a 401, the renewal brings access-2, writing it fails, and the
    // old entry is then removed. Left in place, it would offer the spent refresh-1 at the next
    // start.
    EXPECT_EQ(kept->kept_, std::nullopt);
    EXPECT_TRUE(client.is_authenticated()) << "the renewed pair still serves this run";
}

// Another call renews the pair while this one is on its way, and then this one is refused: its
// refresh token is spent, and the server would end the session family if it were offered again
// (as a server does past its grace period). The call repeats with the current pair instead.
TEST(Renewal, ACallRefusedAfterAnotherRenewedRepeatsWithTheCurrentPair) {
    // Filled in later: the handler needs the client, and the client needs the server's URL. It
    // must be set before the first request arrives.
    api::ApiClient* client = nullptr;
    // Atomic because the refresh is answered while the handler that called it is still waiting.
    std::atomic<int> renewals{0};
    ScriptedServer server([&](const test::Received& r) {
        if (r.path == "/api/v1/auth/refresh") {
            // Only the first renewal succeeds; a second one would get the 401 below and spoil the
            // outcome.
            if (renewals++ == 0) return test::token_answer("access-2", "refresh-2");
            return Answer{401, R"({"detail":"сессии отозваны"})"};
        }
        if (r.authorization == "Bearer access-1") {
            // Stands in for the other call: the pair is renewed before this request receives its
            // 401, so the client finds that its access-1 is no longer the current token.
            EXPECT_TRUE(client->refresh());
            return Answer{401, ""};
        }
        return Answer{200, R"({"ok":true})"};
    });
    ClientUnderTest t(server.base_url(), kSession);
    client = t.client.get();
    EXPECT_EQ(outcome(t.client->request("GET", "/api/v1/a", nullptr)), R"({"ok":true})");
    EXPECT_EQ(renewals.load(), 1);
    EXPECT_EQ(t.client->access_token(), "access-2");
    const auto r = server.received();
    // The refused GET, the refresh made from inside the handler, and the repeat; a second renewal
    // would make a fourth.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2].authorization, "Bearer access-2");
}
