// Closing the window asks the page first and waits a moment for its answer, never longer.
#include "host/close_guard.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tvrl::desktop {
namespace {

// A window whose page answers when the test says so and whose timers fire when the test says so.
struct FakeWindow {
    std::vector<std::function<void(std::optional<bool>)>> questions;
    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::function<void()>> timers;
    int closed = 0;

    CloseGuard::Window lend() {
        return {
            .ask_page = [this](auto answer) { questions.push_back(std::move(answer)); },
            .after =
                [this](std::chrono::milliseconds delay, std::function<void()> task) {
                    delays.push_back(delay);
                    timers.push_back(std::move(task));
                },
            .close = [this] { ++closed; },
        };
    }
};

class CloseGuardTest : public ::testing::Test {
  protected:
    void SetUp() override { guard.attach(window.lend()); }
    FakeWindow window;
    CloseGuard guard;
};

TEST_F(CloseGuardTest, AsksThePageAndWaitsForItsAnswer) {
    EXPECT_FALSE(guard.close_requested());
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.delays, std::vector{kCloseAnswerWait});
    EXPECT_EQ(window.closed, 0);
}

// What the page says, or fails to say, and whether the window closes.
struct AnswerCase {
    const char* name;
    std::optional<bool> answer;
    bool closes;
};

class PageAnswers : public CloseGuardTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(PageAnswers, DecideTheClose) {
    ASSERT_FALSE(guard.close_requested());
    window.questions.at(0)(GetParam().answer);
    EXPECT_EQ(window.closed, GetParam().closes ? 1 : 0);
    // The timer of an answered question changes nothing.
    window.timers.at(0)();
    EXPECT_EQ(window.closed, GetParam().closes ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageAnswers,
                         ::testing::Values(AnswerCase{"LetsGo", true, true},
                                           AnswerCase{"KeepsTheWindow", false, false},
                                           AnswerCase{"CouldNotRun", std::nullopt, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CloseGuardTest, APageThatDoesNotAnswerInTimeDoesNotKeepTheWindow) {
    ASSERT_FALSE(guard.close_requested());
    window.timers.at(0)();
    EXPECT_EQ(window.closed, 1);
    // The late answer finds the window closing, and so does the close that follows.
    window.questions.at(0)(false);
    EXPECT_EQ(window.closed, 1);
    EXPECT_TRUE(guard.close_requested());
}

TEST_F(CloseGuardTest, AskedOnceWhileTheQuestionIsOpen) {
    ASSERT_FALSE(guard.close_requested());
    EXPECT_FALSE(guard.close_requested());
    EXPECT_EQ(window.questions.size(), 1u);
}

TEST_F(CloseGuardTest, AKeptWindowIsAskedAgainAndClosesWhenThePageAgrees) {
    ASSERT_FALSE(guard.close_requested());
    window.questions.at(0)(false);
    // A timer of the first question cannot close the window during the second one.
    ASSERT_FALSE(guard.close_requested());
    window.timers.at(0)();
    EXPECT_EQ(window.closed, 0);
    window.questions.at(1)(false);
    guard.page_closes();
    EXPECT_EQ(window.closed, 1);
    EXPECT_TRUE(guard.close_requested());
}

TEST_F(CloseGuardTest, NothingArrivesAfterTheWindowIsGone) {
    ASSERT_FALSE(guard.close_requested());
    guard.detach();
    window.questions.at(0)(true);
    window.timers.at(0)();
    guard.page_closes();
    EXPECT_EQ(window.closed, 0);
    // With no window lent, a close goes through at once.
    EXPECT_TRUE(guard.close_requested());
}

// The window's close detaches the guard from inside the guard's own call, as GTK's destroy does.
TEST(CloseGuard, AWindowThatDetachesWhileClosingIsSafe) {
    FakeWindow window;
    CloseGuard guard;
    auto lent = window.lend();
    lent.close = [&] {
        ++window.closed;
        guard.detach();
    };
    guard.attach(std::move(lent));
    guard.page_closes();
    EXPECT_EQ(window.closed, 1);
    EXPECT_TRUE(guard.close_requested()) << "nothing lent any more: a close goes through";
}

TEST(CloseOperation, RepliesBeforeTheWindowCloses) {
    FakeWindow window;
    auto guard = std::make_shared<CloseGuard>();
    guard->attach(window.lend());
    const Operation operation = close_operation(guard);
    EXPECT_EQ(operation.name, kCloseOperation);
    int closed_at_reply = -1;
    const Json none = Json::object();
    operation.decode(Arguments(kCloseOperation, none))([&](const Reply& reply) {
        EXPECT_TRUE(reply.ok());
        closed_at_reply = window.closed;
    });
    EXPECT_EQ(closed_at_reply, 0);
    EXPECT_EQ(window.closed, 1);
}

}  // namespace
}  // namespace tvrl::desktop
