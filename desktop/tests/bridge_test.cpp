// The IPC plumbing: who may call, what may be called, and how worker replies come back.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "fake_platform.hpp"
#include "host/bridge.hpp"

namespace tvrl::desktop {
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
    std::optional<std::string> frame;  // nothing: no answer at all
};

void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << c.page << ' ' << c.message.substr(0, 80);
}

// What the page gets back for one posted message: the frame, or nothing.
std::optional<std::string> post(Bridge& bridge, std::string_view page, std::string_view message) {
    std::optional<std::string> answer;
    bridge.receive(page, message, [&](const std::string& frame) {
        EXPECT_FALSE(answer) << "answered twice";
        answer = frame;
    });
    return answer;
}

constexpr std::string_view kRefused =
    R"(,"ok":false,"error":"вызов отклонён: страница не принадлежит приложению"})";

class Messages : public testing::TestWithParam<MessageCase> {};

TEST_P(Messages, AreAnsweredOnlyForTheAppsOwnPagesWithTheToken) {
    FakePlatform platform;
    Bridge bridge({immediate("auth_status", false)}, desktop::AppOrigins({"tvrl://app"}), "s3cret",
                  platform.main_thread_post());
    EXPECT_EQ(post(bridge, GetParam().page, GetParam().message), GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P(
    Senders, Messages,
    testing::Values(
        MessageCase{"tvrl://app/index.html",
                    R"({"token":"s3cret","id":"a.1","command":"auth_status","args":{}})",
                    R"({"id":"a.1","ok":true,"value":false})"},
        MessageCase{"tvrl://app/", R"({"token":"s3cret","id":"b.7","command":"auth_status"})",
                    R"({"id":"b.7","ok":true,"value":false})"},
        // The app's own page, but a frame of it that was never given the token.
        MessageCase{"tvrl://app/index.html",
                    R"({"token":"guess","id":"x.1","command":"auth_status","args":{}})",
                    R"({"id":"x.1")" + std::string(kRefused)},
        MessageCase{"tvrl://app/index.html", R"({"id":"x.2","command":"auth_status","args":{}})",
                    R"({"id":"x.2")" + std::string(kRefused)},
        MessageCase{"tvrl://app/index.html", R"({"token":"s3cret","id":"x.3","args":{}})",
                    R"({"id":"x.3","ok":false,"error":"вызов без имени команды"})"},
        // Nobody to answer: no call id, not JSON, or not the app's page.
        MessageCase{"tvrl://app/index.html", R"({"token":"s3cret","command":"auth_status"})", {}},
        MessageCase{
            "tvrl://app/index.html", R"({"token":"s3cret","id":1,"command":"auth_status"})", {}},
        MessageCase{
            "tvrl://app/index.html",
            R"({"token":"s3cret","id":")" + std::string(65, 'i') + R"(","command":"auth_status"})",
            {}},
        MessageCase{"tvrl://app/index.html", "not json", {}},
        MessageCase{"https://evil.example/",
                    R"({"token":"s3cret","id":"e.1","command":"auth_status","args":{}})",
                    {}},
        MessageCase{"about:blank",
                    R"({"token":"s3cret","id":"e.2","command":"auth_status","args":{}})",
                    {}},
        // Nested past the JSON depth limit: unparsable, so no call to answer.
        MessageCase{"tvrl://app/",
                    R"({"token":"s3cret","id":"d.1","command":"auth_status","args":)" +
                        std::string(100000, '[') + std::string(100000, ']') + "}",
                    {}}));

// The main thread reads every message the page posts, so a message's size is capped (the page's
// bridge refuses a bigger one before posting it); a message just under the cap, with tens of
// thousands of keys, is read in one linear pass.
TEST(Bridge, MessagesOverTheCapAreDroppedUnread) {
    FakePlatform platform;
    Bridge bridge({immediate("auth_status", false)}, desktop::AppOrigins({"tvrl://app"}), "s3cret",
                  platform.main_thread_post());
    const auto call = [&](const std::string& args) {
        return post(bridge, "tvrl://app/",
                    R"({"token":"s3cret","id":"c.1","command":"auth_status","args":)" + args + "}");
    };
    constexpr std::size_t kMiB = std::size_t{1} << 20;  // the cap the page-side bridge names
    EXPECT_FALSE(call(R"({"pad":")" + std::string(kMiB, 'x') + R"("})"));

    std::string keys = "{";
    for (int i = 0; keys.size() < kMiB - 100; ++i) {
        keys += "\"k" + std::to_string(i) + "\":0,";
    }
    keys.back() = '}';
    EXPECT_EQ(call(keys), R"({"id":"c.1","ok":true,"value":false})");
}

TEST(Bridge, RepliesCarryTheCallAndOneValueOrOnePlainText) {
    EXPECT_EQ(to_frame("k.1", Json::array({1, "два"})),
              R"({"id":"k.1","ok":true,"value":[1,"два"]})");
    EXPECT_EQ(to_frame("k.2", Json(nullptr)), R"({"id":"k.2","ok":true,"value":null})");
    EXPECT_EQ(to_frame("k.3", api::failure("не авторизован")),
              R"({"id":"k.3","ok":false,"error":"не авторизован"})");
    // A server text with broken UTF-8 still reaches the page.
    EXPECT_EQ(to_frame("k.4", api::failure("ошибка \xff")),
              "{\"id\":\"k.4\",\"ok\":false,\"error\":\"ошибка \xEF\xBF\xBD\"}");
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

// The host ends the web process only while no call of the page waits: a native dialog that is
// open, a request on a worker, until each reply has gone back.
TEST(Bridge, CountsEveryCallUntilItsReplyGoesBack) {
    FakePlatform platform;
    HeldCalls held(1);
    Completion dialog_closes;
    Operation dialog{"plugin:dialog|message", RunsOn::MainThread, [&](const Arguments&) -> Action {
                         return [&](const Completion& done) { dialog_closes = done; };
                     }};
    Bridge bridge({held.operation(), dialog}, desktop::AppOrigins({"tvrl://app"}), "t",
                  platform.main_thread_post());
    int replies = 0;
    bridge.invoke("plugin:dialog|message", {{"message", "x"}}, [&](const Reply&) { ++replies; });
    bridge.invoke("api_request", {{"path", "0"}}, [&](const Reply&) { ++replies; });
    EXPECT_EQ(bridge.calls_waiting(), 2);
    dialog_closes(Json(nullptr));
    EXPECT_EQ(bridge.calls_waiting(), 1);
    held.started.wait();
    held.release(0);
    while (bridge.tasks_in_flight() > 0) std::this_thread::yield();
    EXPECT_EQ(bridge.calls_waiting(), 1);  // done on its worker, its reply not yet back
    platform.drain(1);
    EXPECT_EQ(bridge.calls_waiting(), 0);
    bridge.invoke("no_such_command", Json::object(), [&](const Reply&) { ++replies; });
    EXPECT_EQ(bridge.calls_waiting(), 0);
    EXPECT_EQ(replies, 3);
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
}  // namespace tvrl::desktop
