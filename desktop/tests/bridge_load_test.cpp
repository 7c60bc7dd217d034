// A hundred network calls at once through the real bridge, API client and libcurl, against a
// server that refuses the first token so that every call needs the renewal: each call settles
// once with its answer, and the main thread answers auth_status at once while they run.
#include <gtest/gtest.h>

#include <map>

#include "commands/commands.hpp"
#include "fake_platform.hpp"
#include "host/bridge.hpp"
#include "host/operations.hpp"
#include "scripted_server.hpp"

namespace tvrl::desktop {
namespace {

TEST(BridgeUnderLoad, HundredCallsWithRenewalsSettleOnceWhileTheMainThreadAnswers) {
    std::atomic<int> renewals{0};
    test::ScriptedServer server([&](const test::Received& r) {
        if (r.path == "/api/v1/auth/refresh") {
            const auto n = std::to_string(++renewals);
            return test::token_answer("access-r" + n, "refresh-r" + n);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (r.authorization == "Bearer access-1") return test::Answer{401, R"({"detail":"истёк"})"};
        return test::Answer{200, R"({"path":")" + r.path + R"("})"};
    });
    FakePlatform platform;
    auto api = std::make_shared<api::ApiClient>(
        server.base_url(), std::make_unique<api::MemoryCredentialStore>(
                               api::encode_stored_tokens(api::Tokens{"access-1", "refresh-1"})));
    auto files = std::make_shared<desktop::FileGrants>();
    auto operations = commands::native_commands(api, files);
    Bridge bridge(std::move(operations), desktop::AppOrigins({"tvrl://app"}), "t",
                  platform.main_thread_post());

    constexpr int kCalls = 100;
    std::map<int, std::vector<Reply>> replies;
    int settled = 0;
    for (int i = 0; i < kCalls; ++i) {
        bridge.invoke("api_request",
                      {{"method", "GET"}, {"path", "/api/v1/items/" + std::to_string(i)}},
                      [&replies, &settled, i](Reply r) {
                          replies[i].push_back(std::move(r));
                          ++settled;
                      });
    }
    // The calls are on their way; the main thread still answers at once.
    for (int i = 0; i < 10; ++i) {
        std::optional<Reply> status;
        bridge.invoke("auth_status", Json::object(), [&](Reply r) { status = std::move(r); });
        ASSERT_TRUE(status && status->ok());
        EXPECT_EQ(status->value(), true);
    }
    platform.drain_until([&] { return settled == kCalls; });

    ASSERT_EQ(replies.size(), static_cast<std::size_t>(kCalls));
    for (const auto& [i, got] : replies) {
        ASSERT_EQ(got.size(), 1u) << "call " << i;
        ASSERT_TRUE(got[0].ok()) << got[0].error();
        EXPECT_EQ(got[0].value(), Json({{"path", "/api/v1/items/" + std::to_string(i)}}));
    }
    EXPECT_GE(renewals.load(), 1);
    EXPECT_TRUE(api->is_authenticated());
    while (bridge.tasks_in_flight() > 0) std::this_thread::yield();
}

// A 2.3 MB answer of 200,000 keys: the worker checks it in one pass and hands the server's own
// text on; the main thread wraps it in the frame without reading it, and answers auth_status
// meanwhile.
TEST(BridgeUnderLoad, ABigAnswerTravelsAsTheServersTextWhileTheMainThreadAnswers) {
    std::string body = "{";
    for (int i = 0; i < 200000; ++i)
        body += "\"key" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    body += "\"last\": true}";
    test::ScriptedServer server([&](const test::Received&) { return test::Answer{200, body}; });
    FakePlatform platform;
    auto api = std::make_shared<api::ApiClient>(
        server.base_url(), std::make_unique<api::MemoryCredentialStore>(
                               api::encode_stored_tokens(api::Tokens{"access-1", "refresh-1"})));
    Bridge bridge(commands::native_commands(api, std::make_shared<desktop::FileGrants>()),
                  desktop::AppOrigins({"tvrl://app"}), "t", platform.main_thread_post());

    std::optional<Reply> answer;
    bridge.invoke("api_request", {{"method", "GET"}, {"path", "/api/v1/big"}},
                  [&](Reply r) { answer = std::move(r); });
    std::optional<Reply> status;
    bridge.invoke("auth_status", Json::object(), [&](Reply r) { status = std::move(r); });
    ASSERT_TRUE(status && status->ok());
    EXPECT_EQ(status->value(), true);

    platform.drain_until([&] { return answer.has_value(); });
    ASSERT_TRUE(answer->ok()) << answer->error();
    EXPECT_EQ(to_frame("1", *answer), R"({"id":"1","ok":true,"value":)" + body + "}");
    while (bridge.tasks_in_flight() > 0) std::this_thread::yield();
}

}  // namespace
}  // namespace tvrl::desktop
