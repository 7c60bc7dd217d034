// The IPC plumbing: who may call, what may be called, and how worker replies come back.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "fake_platform.hpp"
#include "host/bridge.hpp"

namespace tvrl::shell {
namespace {

Operation immediate(std::string name, Json value) {
    return {std::move(name), RunsOn::MainThread,
            [value](const Arguments&) -> Action { return computed([value] { return value; }); }};
}

// Counts the workers that have started. Not std::latch: the C++ library of the Windows cross build
// implements its wait without a futex and can miss the last count_down, which hung this test
// under Wine now and then.
class StartCount {
  public:
    explicit StartCount(int expected) : left_(expected) {}
    void count_down() {
        const std::lock_guard lock(mutex_);
        if (--left_ == 0) all_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        all_.wait(lock, [this] { return left_ <= 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable all_;
    int left_;
};

// Worker calls of `api_request` that each hold until the test releases them by their index (the
// call's "path"), then reply with that index.
class HeldCalls {
  public:
    explicit HeldCalls(int count) : started(count), gates_(static_cast<std::size_t>(count)) {
        for (auto& gate : gates_) opened_.push_back(gate.get_future().share());
    }
    Operation operation() {
        return {"api_request", RunsOn::Worker, [this](const Arguments& args) -> Action {
                    const int index = std::stoi(args.string("path"));
                    return computed([this, index] {
                        started.count_down();
                        opened_[static_cast<std::size_t>(index)].wait();
                        return Json(index);
                    });
                }};
    }
    void release(int index) { gates_[static_cast<std::size_t>(index)].set_value(); }

    StartCount started;

  private:
    std::vector<std::promise<void>> gates_;
    std::vector<std::shared_future<void>> opened_;
};

TEST(Bridge, RefusesNamesOutsideTheGrantsEvenWhenRegistered) {
    FakePlatform platform;
    Bridge bridge({immediate("auth_status", true), immediate("plugin:fs|read_file", "secret")},
                  desktop::AppOrigins({"tvrl://app"}), "t", platform.main_thread_post());
    for (const char* name : {"plugin:fs|read_file", "no_such_command", "api_request"}) {
        std::optional<Reply> reply;
        bridge.invoke(name, Json::object(), [&](Reply r) { reply = std::move(r); });
        ASSERT_TRUE(reply && !reply->ok()) << name;
        EXPECT_EQ(reply->error(), std::string("команда «") + name + "» недоступна");
    }
}

struct MessageCase {
    std::string page;
    std::string message;
    std::optional<Json> value;  // nothing: refused as a foreign sender
};

void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << c.page << ' ' << c.message.substr(0, 80);
}

class Messages : public testing::TestWithParam<MessageCase> {};

TEST_P(Messages, AreAnsweredOnlyForTheAppsOwnPagesWithTheToken) {
    FakePlatform platform;
    Bridge bridge({immediate("auth_status", false)}, desktop::AppOrigins({"tvrl://app"}), "s3cret",
                  platform.main_thread_post());
    std::optional<Reply> reply;
    bridge.receive(GetParam().page, GetParam().message, [&](Reply r) { reply = std::move(r); });
    ASSERT_TRUE(reply);
    if (GetParam().value) {
        ASSERT_TRUE(reply->ok()) << reply->error();
        EXPECT_EQ(reply->value(), *GetParam().value);
    } else {
        ASSERT_FALSE(reply->ok());
        EXPECT_EQ(reply->error(), "вызов отклонён: страница не принадлежит приложению");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Senders, Messages,
    testing::Values(
        MessageCase{"tvrl://app/index.html",
                    R"({"token":"s3cret","command":"auth_status","args":{}})", false},
        MessageCase{"tvrl://app/", R"({"token":"s3cret","command":"auth_status"})", false},
        MessageCase{
            "tvrl://app/index.html", R"({"token":"guess","command":"auth_status","args":{}})", {}},
        MessageCase{"tvrl://app/index.html", R"({"command":"auth_status","args":{}})", {}},
        MessageCase{"tvrl://app/index.html", "not json", {}},
        MessageCase{
            "https://evil.example/", R"({"token":"s3cret","command":"auth_status","args":{}})", {}},
        MessageCase{"about:blank", R"({"token":"s3cret","command":"auth_status","args":{}})", {}},
        // Nested past the JSON depth limit: unparsable, so no frame at all.
        MessageCase{"tvrl://app/",
                    R"({"token":"s3cret","command":"auth_status","args":)" +
                        std::string(100000, '[') + std::string(100000, ']') + "}",
                    {}}));

// The main thread reads every message the page posts, so a message's size is capped; a message
// just under the cap, with tens of thousands of keys, is read in one linear pass.
TEST(Bridge, MessagesOverTheCapAreRefusedUnread) {
    FakePlatform platform;
    Bridge bridge({immediate("auth_status", false)}, desktop::AppOrigins({"tvrl://app"}), "s3cret",
                  platform.main_thread_post());
    const auto post = [&](const std::string& args) {
        std::optional<Reply> reply;
        bridge.receive("tvrl://app/",
                       R"({"token":"s3cret","command":"auth_status","args":)" + args + "}",
                       [&](Reply r) { reply = std::move(r); });
        return reply;
    };
    constexpr std::size_t kMiB = std::size_t{1} << 20;  // the cap, as the refusal names it
    const auto big = post(R"({"pad":")" + std::string(kMiB, 'x') + R"("})");
    ASSERT_TRUE(big && !big->ok());
    EXPECT_EQ(big->error(), "вызов отклонён: сообщение страницы больше 1 МиБ");

    std::string keys = "{";
    for (int i = 0; keys.size() < kMiB - 100; ++i) {
        keys += "\"k" + std::to_string(i) + "\":0,";
    }
    keys.back() = '}';
    const auto many = post(keys);
    ASSERT_TRUE(many && many->ok()) << many->error();
    EXPECT_EQ(many->value(), false);
}

TEST(Bridge, RepliesCarryOneValueOrOnePlainText) {
    EXPECT_EQ(to_frame(Json::array({1, "два"})), R"({"ok":true,"value":[1,"два"]})");
    EXPECT_EQ(to_frame(Json(nullptr)), R"({"ok":true,"value":null})");
    EXPECT_EQ(to_frame(api::failure("не авторизован")), R"({"ok":false,"error":"не авторизован"})");
    // A server text with broken UTF-8 still reaches the page.
    EXPECT_EQ(to_frame(api::failure("ошибка \xff")),
              "{\"ok\":false,\"error\":\"ошибка \xEF\xBF\xBD\"}");
}

// Each worker operation blocks until the test releases it; if the bridge queued workers behind
// one another, the start count below would never reach zero.
TEST(Bridge, RunsWorkersAtOnceAndRepliesOnTheMainThreadInCompletionOrder) {
    FakePlatform platform;
    constexpr int kCalls = 3;
    HeldCalls held(kCalls);
    Bridge bridge({held.operation()}, desktop::AppOrigins({"tvrl://app"}), "t",
                  platform.main_thread_post());

    const auto main_thread = std::this_thread::get_id();
    std::vector<int> order;
    for (int i = 0; i < kCalls; ++i) {
        bridge.invoke("api_request", {{"path", std::to_string(i)}}, [&](Reply r) {
            EXPECT_EQ(std::this_thread::get_id(), main_thread);
            order.push_back(r.value().tree().get<int>());
        });
    }
    held.started.wait();
    EXPECT_TRUE(order.empty());
    for (int index : {2, 0, 1}) {
        held.release(index);
        platform.drain(1);
    }
    EXPECT_EQ(order, (std::vector<int>{2, 0, 1}));
}

// Replies that finish while the main thread is busy wait for it together: it is woken once and
// hands each back to its own caller, in the order they finished.
TEST(Bridge, RepliesFinishedMeanwhileReachTheMainThreadInOneTask) {
    FakePlatform platform;
    constexpr int kCalls = 3;
    HeldCalls held(kCalls);
    Bridge bridge({held.operation()}, desktop::AppOrigins({"tvrl://app"}), "t",
                  platform.main_thread_post());
    std::vector<std::pair<int, int>> replies;  // (the call, the value its caller got)
    for (int i = 0; i < kCalls; ++i) {
        bridge.invoke("api_request", {{"path", std::to_string(i)}},
                      [&, i](Reply r) { replies.emplace_back(i, r.value().tree().get<int>()); });
    }
    int running = kCalls;
    for (int index : {1, 2, 0}) {
        held.release(index);
        --running;
        while (bridge.tasks_in_flight() > running) std::this_thread::yield();
    }
    EXPECT_EQ(platform.queued(), 1u);
    platform.drain(1);
    EXPECT_EQ(replies, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {0, 0}}));
    EXPECT_EQ(platform.queued(), 0u);
}

TEST(Bridge, AThrowingOperationStillRepliesOnce) {
    FakePlatform platform;
    Operation broken{"auth_status", RunsOn::MainThread, [](const Arguments&) -> Action {
                         return [](const Completion&) { throw std::runtime_error("сбой"); };
                     }};
    Bridge bridge({broken}, desktop::AppOrigins({"tvrl://app"}), "t", platform.main_thread_post());
    int replies = 0;
    bridge.invoke("auth_status", Json::object(), [&](const Reply& r) {
        ++replies;
        EXPECT_EQ(r.error(), "внутренняя ошибка: сбой");
    });
    EXPECT_EQ(replies, 1);
}

TEST(Bridge, RefusesATableWithADuplicateName) {
    FakePlatform platform;
    EXPECT_THROW(Bridge({immediate("auth_status", true), immediate("auth_status", false)},
                        desktop::AppOrigins({"tvrl://app"}), "t", platform.main_thread_post()),
                 std::invalid_argument);
}

// A caller's completion may hold platform objects that only the main thread may release: the
// worker must never hold it, even when it outlives the reply it handed over.
TEST(Bridge, AWorkerNeverHoldsTheCallersCompletion) {
    FakePlatform platform;
    std::promise<void> finish;
    auto finished = finish.get_future().share();
    Operation op{"api_request", RunsOn::Worker, [&](const Arguments&) -> Action {
                     return [finished](const Completion& done) {
                         done(Json(1));
                         finished.wait();  // still running after the main thread replied
                     };
                 }};
    Bridge bridge({op}, desktop::AppOrigins({"tvrl://app"}), "t", platform.main_thread_post());

    struct Probe {
        std::thread::id* released_on;
        ~Probe() { *released_on = std::this_thread::get_id(); }
    };
    std::thread::id released_on;
    auto probe = std::make_shared<Probe>(&released_on);
    int replies = 0;
    bridge.invoke("api_request", Json::object(), [probe, &replies](const Reply&) { ++replies; });
    probe.reset();
    platform.drain(1);
    EXPECT_EQ(replies, 1);
    finish.set_value();
    while (bridge.tasks_in_flight() > 0) std::this_thread::yield();
    EXPECT_EQ(released_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace tvrl::shell
