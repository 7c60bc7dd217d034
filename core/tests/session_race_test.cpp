// A renewal still on its way when the user signs out (and maybe someone signs in): it must not
// bring the old session back, in memory or in the credential store, nor overwrite the new one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>

#include "client_fixture.hpp"

using namespace tvrl;
using test::Answer;

namespace {

struct RaceCase {
    const char* name;
    bool system_store;  // the system's store (Secret Service, Credential Manager), else memory
    bool someone_signs_in;
    bool renewal_refused;  // the late renewal is refused instead of answered with tokens
};
void PrintTo(const RaceCase& c, std::ostream* os) {
    *os << c.name;
}

class LogoutDuringRenewal : public testing::TestWithParam<RaceCase> {};

TEST_P(LogoutDuringRenewal, LeavesTheSessionAsTheUserLeftIt) {
    const auto& c = GetParam();
#ifndef _WIN32
    if (c.system_store && std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        GTEST_SKIP() << "no D-Bus session (run through scripts/desktop-session)";
    }
#endif
    std::promise<void> renewal_arrived, let_renewal_answer;
    auto answer_now = let_renewal_answer.get_future().share();
    test::ScriptedServer server([&](const test::Received& r) {
        if (r.path == "/api/v1/auth/login") return test::token_answer("access-B", "refresh-B");
        if (r.path == "/api/v1/auth/refresh") {
            renewal_arrived.set_value();
            answer_now.wait();
            return c.renewal_refused ? Answer{401, ""}
                                     : test::token_answer("access-2", "refresh-2");
        }
        if (r.authorization == "Bearer access-1") return Answer{401, ""};
        return Answer{200, R"({"ok":1})"};
    });

    std::unique_ptr<api::CredentialStore> owned;
    if (c.system_store) {
        // ctest runs the cases side by side in one session: each keeps its own entry.
        owned = api::make_system_credential_store("ru.tavrel.desktop.test",
                                                  std::string("race-") + c.name);
    } else {
        owned = std::make_unique<api::MemoryCredentialStore>();
    }
    api::CredentialStore* store = owned.get();
    ASSERT_TRUE(store->write(api::encode_stored_tokens(test::kSession)));
    api::ApiClient client(server.base_url(), std::move(owned));

    auto pending = std::async(std::launch::async,
                              [&] { return client.request("GET", "/api/v1/deals", nullptr); });
    renewal_arrived.get_future().wait();
    client.logout();
    if (c.someone_signs_in) {
        ASSERT_TRUE(client.login("b@example.ru", "p"));
    }
    let_renewal_answer.set_value();
    const auto result = pending.get();

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display_text(), "не авторизован");
    const std::optional<api::Tokens> expected =
        c.someone_signs_in ? std::optional(api::Tokens{"access-B", "refresh-B"}) : std::nullopt;
    EXPECT_EQ(client.access_token(), expected ? std::optional(expected->access) : std::nullopt);
    EXPECT_EQ(store->read().value(),
              expected ? std::optional(api::encode_stored_tokens(*expected)) : std::nullopt);
    const auto received = server.received();
    EXPECT_EQ(std::count_if(received.begin(), received.end(),
                            [](const auto& r) { return r.path == "/api/v1/deals"; }),
              1)
        << "the request is not repeated outside the session it belonged to";
    (void)store->remove();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogoutDuringRenewal,
    testing::Values(RaceCase{"memoryLogout", false, false, false},
                    RaceCase{"memoryLogoutThenLogin", false, true, false},
                    RaceCase{"memoryLogoutThenLoginRefused", false, true, true},
                    RaceCase{"systemStoreLogout", true, false, false},
                    RaceCase{"systemStoreLogoutThenLogin", true, true, false},
                    RaceCase{"systemStoreLogoutThenLoginRefused", true, true, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The request itself on its way when the user signs out and someone else signs in, and then
// refused: the call ends unauthorised, and neither the new user's token nor their refresh token
// is spent on it.
TEST(LogoutDuringRequest, TheRefusedCallIsNotRepeatedForTheNextUser) {
    std::promise<void> request_arrived, let_request_answer;
    auto answer_now = let_request_answer.get_future().share();
    test::ScriptedServer server([&](const test::Received& r) {
        if (r.path == "/api/v1/auth/login") return test::token_answer("access-B", "refresh-B");
        if (r.path == "/api/v1/deals" && r.authorization == "Bearer access-1") {
            request_arrived.set_value();
            answer_now.wait();
            return Answer{401, ""};
        }
        return Answer{200, R"({"ok":1})"};
    });
    test::ClientUnderTest t(server.base_url(), test::kSession);
    auto pending = std::async(std::launch::async,
                              [&] { return t.client->request("GET", "/api/v1/deals", nullptr); });
    request_arrived.get_future().wait();
    t.client->logout();
    const auto signed_in = t.client->login("b@example.ru", "p");
    let_request_answer.set_value();
    const auto result = pending.get();

    ASSERT_TRUE(signed_in);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display_text(), "не авторизован");
    EXPECT_EQ(t.client->access_token(), "access-B");
    for (const auto& r : server.received()) {
        EXPECT_NE(r.path, "/api/v1/auth/refresh") << "a renewal for a call of the old session";
        EXPECT_FALSE(r.path == "/api/v1/deals" && r.authorization == "Bearer access-B")
            << "the old session's call repeated with the new user's token";
    }
}

// Renewals of one session that overlap: the last to finish wins, in memory and in the store.
TEST(Renewals, OfOneSessionLastToFinishWins) {
    int issued = 0;
    std::mutex mutex;
    test::ScriptedServer server([&](const test::Received& r) {
        std::lock_guard lock(mutex);
        if (r.path == "/api/v1/auth/refresh") {
            const auto n = std::to_string(++issued);
            return test::token_answer("access-r" + n, "refresh-r" + n);
        }
        return Answer{200, "{}"};
    });
    test::ClientUnderTest t(server.base_url(), test::kSession);
    ASSERT_TRUE(t.client->refresh());
    ASSERT_TRUE(t.client->refresh());
    EXPECT_EQ(t.client->access_token(), "access-r2");
    EXPECT_EQ(t.stored_secret(), api::encode_stored_tokens({"access-r2", "refresh-r2"}));
}

}  // namespace
