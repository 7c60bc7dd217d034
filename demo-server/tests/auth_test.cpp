// Signing in, bearer tokens, expiry and renewal.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

// Exercises signing in and renewing tokens over HTTP. Tests on the Auth fixture talk to the shared
// server, while the DemoServerTokens tests each start a ServerProcess of their own, because the
// token lifetimes they need are given on its command line. Both follow one path: a login yields an
// access token, sent as bearer on API calls, and a refresh token, posted to the refresh endpoint
// for a new pair. Within a renewal test the order of posts matters, since each one changes which
// refresh tokens the server still accepts.
class Auth : public SharedServerTest {};

// --- login ---

TEST_F(Auth, LoginAnswersTokenResponseThatOpensTheApi) {
    auto r = api.post(
        "/api/v1/auth/login",
        {{"email", "manager@tvrl-demo.ru"}, {"password", "demo12345"}, {"deviceId", "desktop"}});
    ASSERT_EQ(r.status, 200) << r.raw;
    ASSERT_TRUE(r.body["accessToken"].is_string());
    ASSERT_TRUE(r.body["refreshToken"].is_string());
    EXPECT_NE(r.body["accessToken"], r.body["refreshToken"]);
    EXPECT_EQ(r.body["expiresIn"], 900);
    // A token that merely looks right is not enough, so it has to open a protected endpoint too.
    EXPECT_EQ(api.get("/api/v1/team", r.body["accessToken"].get<std::string>()).status, 200);
}

// One sign-in that must fail. The body is posted exactly as given, so a row can leave a field out
// or give it the wrong type.
struct LoginCase {
    const char* name;
    json body;
    int status;
    const char* detail;  // exact text, or nullptr for "any detail"
};

class LoginRefusal : public Auth, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginRefusal, IsRefusedWithDetail) {
    const auto& c = GetParam();
    auto r = api.post("/api/v1/auth/login", c.body);
    expect_detail(r, c.status);
    if (c.detail != nullptr) {
        EXPECT_EQ(r.body["detail"], c.detail);
    }
}

// A wrong password and an unknown email expect the same 401 text, so the answer does not tell
// which addresses have an account. The two 403 rows give the password the other accounts sign in
// with, so it is the account's standing that refuses them. Malformed bodies get 400 instead of
// 401. The lambda turns name into the test's suffix, so names must be unique and hold only
// letters, digits and underscores.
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

TEST_F(Auth, LoginIgnoresEmailCase) {
    EXPECT_TRUE(api.login("Owner@TVRL-demo.ru")["accessToken"].is_string());
}

// --- bearer tokens, expiry and renewal ---

TEST_F(Auth, CallsWithoutUsableBearerAreRefused) {
    const std::string valid = token("owner@tvrl-demo.ru");
    // The last entry is a working token with one character appended, so a server that compared
    // only a prefix would let it through.
    for (const std::string& header_token : {std::string(), std::string("garbage"), valid + "x"}) {
        // The unknown path must answer 401 as well, not 404: without a usable bearer a caller
        // cannot learn which routes exist.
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
    // With a lifetime of 0 the token is refused straight after the login that issued it, so the
    // test needs no waiting.
    expect_detail(api.get("/api/v1/team", first["accessToken"].get<std::string>()), 401);

    // Renewal rests on the refresh token alone and must work although the access token has already
    // expired.
    auto renewed = api.post("/api/v1/auth/refresh",
                            {{"refreshToken", first["refreshToken"]}, {"deviceId", "desktop"}});
    ASSERT_EQ(renewed.status, 200) << renewed.raw;
    EXPECT_NE(renewed.body["accessToken"], first["accessToken"]);
    EXPECT_NE(renewed.body["refreshToken"], first["refreshToken"]);

    // The new refresh token works exactly once; the old one died with the renewal, and using it
    // after all signs out the session it came from.
    const auto second =
        api.post("/api/v1/auth/refresh", {{"refreshToken", renewed.body["refreshToken"]}});
    EXPECT_EQ(second.status, 200);
    // The same token was spent in the post just above; with a grace of 0 its second use is refused
    // at once.
    expect_detail(
        api.post("/api/v1/auth/refresh", {{"refreshToken", renewed.body["refreshToken"]}}), 401);
    expect_detail(api.post("/api/v1/auth/refresh", {{"refreshToken", first["refreshToken"]}}), 401);
    // This token has not been used before, so a 401 here shows that the replays above closed the
    // whole session and not just the tokens replayed.
    expect_detail(api.post("/api/v1/auth/refresh", {{"refreshToken", second.body["refreshToken"]}}),
                  401);
    expect_detail(api.post("/api/v1/auth/refresh", {{"refreshToken", "unknown"}}), 401);
    EXPECT_EQ(server.stop(), 0);
}

TEST(DemoServerTokens, ParallelRenewalsWithinTheGraceAllSucceed) {
    // A client renews from each request refused at the same moment, all with one refresh token.
    ServerProcess server({"--access-ttl", "60", "--refresh-grace", "30"});
    ApiClient api(server.port());
    const json first = api.login("manager@tvrl-demo.ru");
    std::vector<json> pairs;
    // The posts run one after another; the 30 given as grace keeps the rotated token usable for
    // the second and third, as it would for requests sent together.
    for (int i = 0; i < 3; ++i) {
        auto renewed = api.post("/api/v1/auth/refresh", {{"refreshToken", first["refreshToken"]}});
        ASSERT_EQ(renewed.status, 200) << renewed.raw;
        pairs.push_back(renewed.body);
    }
    // A set drops duplicates, so its size is the number of different refresh tokens handed out:
    // one from the first renewal and one shared by the other two makes 2.
    std::set<std::string> refresh_tokens;
    for (const auto& pair : pairs) {
        EXPECT_EQ(api.get("/api/v1/team", pair["accessToken"].get<std::string>()).status, 200);
        refresh_tokens.insert(pair["refreshToken"].get<std::string>());
    }
    // The first renewal rotates the session; the repeats share one extra session.
    EXPECT_EQ(refresh_tokens.size(), 2u);
    expect_detail(api.post("/api/v1/auth/refresh", {{"refreshToken", "unknown"}}), 401);
    EXPECT_EQ(server.stop(), 0);
}

TEST(DemoServerTokens, RenewedAccessTokenOpensTheApi) {
    ServerProcess server({"--access-ttl", "60"});
    ApiClient api(server.port());
    json first = api.login("manager@tvrl-demo.ru");
    auto renewed = api.post("/api/v1/auth/refresh", {{"refreshToken", first["refreshToken"]}});
    ASSERT_EQ(renewed.status, 200);
    // expiresIn follows the --access-ttl option, also on a renewed pair.
    EXPECT_EQ(renewed.body["expiresIn"], 60);
    EXPECT_EQ(api.get("/api/v1/team", renewed.body["accessToken"].get<std::string>()).status, 200);
}

}  // namespace
