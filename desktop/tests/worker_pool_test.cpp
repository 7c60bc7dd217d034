#include "host/worker_pool.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using tvrl::desktop::WorkerPool;
using namespace std::chrono_literals;

namespace {

// Polls a condition that another thread makes true; false if it never does within the bound.
template <class Predicate>
bool eventually(Predicate holds) {
    for (int i = 0; i < 2000; ++i) {
        if (holds()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return holds();
}

}  // namespace

TEST(WorkerPool, NoTaskWaitsBehindABusyOne) {
    WorkerPool pool;
    constexpr int kTasks = 12;
    std::mutex mutex;
    std::condition_variable all_started;
    int started = 0, saw_everyone = 0;
    for (int round = 0; round < 2; ++round) {  // the second round runs on reused workers
        started = 0;
        saw_everyone = 0;
        for (int i = 0; i < kTasks; ++i) {
            pool.run([&] {
                std::unique_lock lock(mutex);
                ++started;
                all_started.notify_all();
                // Each task holds its worker until every task has started: a queued task would
                // leave them all waiting.
                if (all_started.wait_for(lock, 10s, [&] { return started == kTasks; }))
                    ++saw_everyone;
            });
        }
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(mutex);
            return saw_everyone == kTasks;
        })) << "round "
            << round << ": " << saw_everyone << " of " << kTasks;
        ASSERT_TRUE(eventually([&] { return pool.idle_workers() == kTasks; }));
    }
}

TEST(WorkerPool, ReusesAnIdleWorkerAndLetsItGoLater) {
    WorkerPool pool(200ms);
    std::mutex mutex;
    std::thread::id first, second;
    pool.run([&] {
        std::lock_guard lock(mutex);
        first = std::this_thread::get_id();
    });
    ASSERT_TRUE(eventually([&] { return pool.idle_workers() == 1; }));
    pool.run([&] {
        std::lock_guard lock(mutex);
        second = std::this_thread::get_id();
    });
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return second != std::thread::id();
    }));
    EXPECT_EQ(first, second);
    EXPECT_TRUE(eventually([&] { return pool.idle_workers() == 0; })) << "idle workers end";
}
