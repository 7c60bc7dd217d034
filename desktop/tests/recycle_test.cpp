// The web process is ended and the page loaded again only when nobody can notice.
#include "host/recycle.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tvrl::desktop {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// The 64-bit operand keeps the shift and the products built on it in 64 bits.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// Both limits are inclusive: exactly 5 minutes idle and exactly 96 MiB of growth are enough.
const RecyclePolicy kPolicy{.idle = minutes(5), .growth_bytes = 96 * kMiB};

// Idle long enough, nothing waiting, grown past the threshold: what every case changes one of.
RecycleFacts ripe() {
    // Growth is 300 - 200 = 100 MiB against a limit of 96, and idle is 6 minutes against 5, so a
    // small change to either one tips the decision.
    return {.idle = minutes(6),
            .calls_waiting = 0,
            .tasks_in_flight = 0,
            .web_process_bytes = 300 * kMiB,
            .lowest_bytes = 200 * kMiB,
            .page_settled = true};
}

struct DecideCase {
    // Used as the gtest case name, so only letters, digits and underscores are allowed.
    const char* name;
    RecycleFacts facts;
    PageAnswer page;
    RecycleStep step;
};

class Decide : public ::testing::TestWithParam<DecideCase> {};

TEST_P(Decide, OnlyWhenNobodyCanNotice) {
    EXPECT_EQ(decide_recycle(GetParam().facts, kPolicy, GetParam().page), GetParam().step);
}

// Works on a fresh copy of the ripe facts, so a case differs from them only by what its lambda
// changes.
RecycleFacts with(auto change) {
    RecycleFacts facts = ripe();
    change(facts);
    return facts;
}

// Most rows pass LetsGo to show that the page's consent does not outweigh a fact that says wait.
// At the threshold, 200 + 95 = 295 MiB waits and 200 + 96 = 296 MiB recycles. A reading of 0 means
// the memory is unknown and must wait; in unsigned arithmetic, 0 minus the lowest level would wrap
// to an enormous growth.
INSTANTIATE_TEST_SUITE_P(
    Recycle, Decide,
    ::testing::Values(
        DecideCase{"RipeAsksThePageFirst", ripe(), PageAnswer::NotAsked, RecycleStep::AskPage},
        DecideCase{"RipeAndLetGo", ripe(), PageAnswer::LetsGo, RecycleStep::Recycle},
        DecideCase{"PageHoldsUnsavedEditsOrADialog", ripe(), PageAnswer::Keeps, RecycleStep::Wait},
        DecideCase{"PageDidNotAnswer", ripe(), PageAnswer::Silent, RecycleStep::Wait},
        DecideCase{"UsedAMomentAgo", with([](auto& f) { f.idle = minutes(4); }), PageAnswer::LetsGo,
                   RecycleStep::Wait},
        DecideCase{"IdleExactlyTheTime", with([](auto& f) { f.idle = minutes(5); }),
                   PageAnswer::LetsGo, RecycleStep::Recycle},
        DecideCase{"ARequestOrTransferWaitsForItsReply", with([](auto& f) { f.calls_waiting = 1; }),
                   PageAnswer::LetsGo, RecycleStep::Wait},
        DecideCase{"ANativeDialogOrTransferNotAskedYet", with([](auto& f) { f.calls_waiting = 1; }),
                   PageAnswer::NotAsked, RecycleStep::Wait},
        DecideCase{"AWorkerStillRunsAfterItsReply", with([](auto& f) { f.tasks_in_flight = 1; }),
                   PageAnswer::LetsGo, RecycleStep::Wait},
        DecideCase{"BelowTheThreshold",
                   with([](auto& f) { f.web_process_bytes = f.lowest_bytes + 95 * kMiB; }),
                   PageAnswer::LetsGo, RecycleStep::Wait},
        DecideCase{"AtTheThreshold",
                   with([](auto& f) { f.web_process_bytes = f.lowest_bytes + 96 * kMiB; }),
                   PageAnswer::LetsGo, RecycleStep::Recycle},
        DecideCase{"PageStillLoading", with([](auto& f) { f.page_settled = false; }),
                   PageAnswer::LetsGo, RecycleStep::Wait},
        DecideCase{"MemoryUnreadable", with([](auto& f) { f.web_process_bytes = 0; }),
                   PageAnswer::LetsGo, RecycleStep::Wait}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A window whose facts, page and timers the test sets.
struct FakeWindow {
    RecycleFacts now = ripe();
    // Answers are held here until a test calls them, which lets it change the facts between
    // question and answer.
    std::vector<std::function<void(std::optional<bool>)>> questions;
    // The delay is dropped; a timer fires only when a test calls it.
    std::vector<std::function<void()>> timers;
    int recycled = 0;

    // The lambdas capture this, so the window must outlive the recycler and must not be moved.
    Recycler::Window lend() {
        return {
            .facts = [this] { return now; },
            .ask_page = [this](auto answer) { questions.push_back(std::move(answer)); },
            .after = [this](milliseconds,
                            std::function<void()> task) { timers.push_back(std::move(task)); },
            .recycle = [this] { ++recycled; },
        };
    }
};

class RecyclerTest : public ::testing::Test {
  protected:
    // The first check sees no growth, asks nothing and records 200 MiB as the lowest level.
    // Raising the reading to 300 MiB leaves the next check ripe by 100 MiB.
    RecyclerTest() {
        // The lowest reading is the recycler's own: the first look sees the process small.
        window.now.web_process_bytes = 200 * kMiB;
        recycler.check();
        window.now.web_process_bytes = 300 * kMiB;
    }
    // Declared before the recycler, which borrows it: members are built in this order and
    // destroyed in reverse.
    FakeWindow window;
    Recycler recycler{kPolicy, window.lend()};
};

TEST_F(RecyclerTest, AsksOnceAndRecyclesWhenThePageLetsGo) {
    EXPECT_TRUE(window.questions.empty());
    recycler.check();
    recycler.check();  // still asking: no second question
    ASSERT_EQ(window.questions.size(), 1u);
    window.questions[0](true);
    EXPECT_EQ(window.recycled, 1);
    // The new process starts its own level: as large as the old one's, it has not grown.
    recycler.check();
    EXPECT_EQ(window.questions.size(), 1u);
}

// The new page loads into its level after start-up: those readings are not its lowest.
TEST_F(RecyclerTest, AfterARecycleOnlyReadingsOfTheSettledPageCount) {
    recycler.check();
    window.questions.at(0)(true);
    ASSERT_EQ(window.recycled, 1);
    window.now.page_settled = false;
    // This reading is taken before the page settles and must be ignored. If 60 MiB became the
    // lowest level, the 240 MiB below would count as 180 MiB of growth and ask too early.
    window.now.web_process_bytes = 60 * kMiB;
    recycler.check();
    window.now.page_settled = true;
    // The first settled reading sets the new level at 150 MiB. Then 240 MiB is 90 more and stays
    // quiet, while 246 MiB is exactly 96 more and brings the second question.
    window.now.web_process_bytes = 150 * kMiB;
    recycler.check();
    window.now.web_process_bytes = 240 * kMiB;
    recycler.check();
    EXPECT_EQ(window.questions.size(), 1u);
    window.now.web_process_bytes = 246 * kMiB;
    recycler.check();
    EXPECT_EQ(window.questions.size(), 2u);
}

TEST_F(RecyclerTest, WhatHappensWhileThePageAnswersStillCounts) {
    recycler.check();
    ASSERT_EQ(window.questions.size(), 1u);
    // The facts are read again when the answer arrives, so consent given for an idle window does
    // not recycle one in use.
    window.now.idle = milliseconds(10);  // the user came back meanwhile
    window.questions[0](true);
    EXPECT_EQ(window.recycled, 0);
}

TEST_F(RecyclerTest, AnAnswerAfterTheWaitIsIgnoredAndTheNextLookAsksAgain) {
    recycler.check();
    // Firing the timer ends the wait for the first question. Its late "true" must then do nothing,
    // yet the recycler must be free to ask again on the next check.
    window.timers.at(0)();
    window.questions.at(0)(true);
    EXPECT_EQ(window.recycled, 0);
    recycler.check();
    ASSERT_EQ(window.questions.size(), 2u);
    window.questions[1](true);
    EXPECT_EQ(window.recycled, 1);
}

TEST_F(RecyclerTest, ATestBuildsTriggerSkipsOnlyIdleAndGrowth) {
    // Zero idle time and zero growth would each stop an ordinary check, but check_now asks all the
    // same.
    window.now = with([](auto& f) { f.idle = milliseconds(0); });
    window.now.web_process_bytes = window.now.lowest_bytes;
    recycler.check_now();
    ASSERT_EQ(window.questions.size(), 1u);
    window.questions[0](false);
    EXPECT_EQ(window.recycled, 0);
    // A waiting call still blocks check_now, so the number of questions stays at 1.
    window.now.calls_waiting = 1;
    recycler.check_now();
    EXPECT_EQ(window.questions.size(), 1u);
}

// The interval follows the idle time within bounds: 5 minutes gives 30 seconds and 2 seconds gives
// 1 second. An idle time of zero still gives 250 ms, because a zero interval would keep the timer
// firing constantly.
TEST(RecyclePolicy, LooksOftenEnoughAndNotTooOften) {
    EXPECT_EQ(RecyclePolicy{.idle = minutes(5)}.check_every(), seconds(30));
    EXPECT_EQ(RecyclePolicy{.idle = seconds(2)}.check_every(), seconds(1));
    EXPECT_EQ(RecyclePolicy{.idle = milliseconds(0)}.check_every(), milliseconds(250));
}

}  // namespace
}  // namespace tvrl::desktop
