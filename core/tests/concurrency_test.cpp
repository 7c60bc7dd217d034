// Many threads share one client while the server keeps invalidating access tokens, so requests,
// renewals and session replacements overlap. Run under ThreadSanitizer by `make test`.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "client_fixture.hpp"

using namespace tvrl;
using test::Answer;

TEST(Concurrency, SharedClientSurvivesOverlappingRenewals) {
    std::mutex mutex;
    int generation = 0;
    int issued = 0;
    int requests = 0;
    std::set<std::string> issued_tokens{"access-1"};

    test::ScriptedServer server([&](const test::Received& r) {
        std::lock_guard lock(mutex);
        if (r.path == "/api/v1/auth/refresh") {
            const std::string n = std::to_string(++issued);
            const std::string access = "g" + std::to_string(generation) + "-a" + n;
            issued_tokens.insert(access);
            return test::token_answer(access, "r" + n);
        }
        // Every tenth request invalidates every token handed out so far. (With each transfer on
        // a connection of its own, eight threads overlap at the server more than they did on one
        // shared connection cache, so a renewal's repeat meets a newer generation more often.)
        if (++requests % 10 == 0) ++generation;
        const std::string current = "Bearer g" + std::to_string(generation) + "-";
        if (r.authorization.rfind(current, 0) != 0) return Answer{401, R"({"detail":"устарел"})"};
        return Answer{200, R"({"n":1})"};
    });
    test::ClientUnderTest t(server.base_url(), test::kSession);

    constexpr int kThreads = 8, kEach = 40;
    std::atomic<int> succeeded{0}, stale{0}, other{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < kEach; ++j) {
                auto result = t.client->request("GET", "/api/v1/items", nullptr);
                if (result) {
                    ++succeeded;
                } else if (result.error().display_text() == "устарел") {
                    ++stale;  // renewed, then invalidated again before the repeat arrived
                } else {
                    ++other;
                }
                (void)t.client->is_authenticated();
            }
        });
    }
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(succeeded + stale, kThreads * kEach);
    // A call refused after another call renewed repeats with that newer pair rather than spend its
    // own refresh token; in this storm that pair is often invalidated again by then, so fewer
    // calls succeed than if each renewed for itself, which a real server's family rules forbid.
    EXPECT_GT(succeeded.load(), kThreads * kEach / 4);
    EXPECT_TRUE(t.client->is_authenticated());
    std::lock_guard lock(mutex);
    for (const auto& r : server.received()) {
        if (r.path == "/api/v1/auth/refresh") continue;
        EXPECT_TRUE(issued_tokens.count(r.authorization.substr(7))) << r.authorization;
    }
}
