/*
 * Runs each task on an unclaimed idle worker, or else on a new detached thread. Both sides meet in
 * the shared State under its mutex: run queues a task and signals, while a worker that has
 * finished waits there until a task comes, the idle limit passes or the pool stops.
 */
#include "host/worker_pool.hpp"

#include <thread>

namespace tvrl::desktop {

WorkerPool::WorkerPool(std::chrono::milliseconds idle_limit) : state_(std::make_shared<State>()) {
    state_->idle_limit = idle_limit;
}

WorkerPool::~WorkerPool() {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
}

void WorkerPool::run(Task task) {
    {
        std::unique_lock lock(state_->mutex);
        // idle still counts workers that were promised a task but have not woken: with idle 2 and
        // two tasks queued, a third gets its own thread.
        if (state_->idle > static_cast<int>(state_->handed_over.size())) {
            state_->handed_over.push_back(std::move(task));
            // Woken after the unlock, the worker finds the lock free instead of waiting for it.
            lock.unlock();
            state_->wake.notify_one();
            return;
        }
    }
    std::thread(&WorkerPool::work, state_, std::move(task)).detach();
}

int WorkerPool::idle_workers() const {
    std::lock_guard lock(state_->mutex);
    return state_->idle - static_cast<int>(state_->handed_over.size());
}

void WorkerPool::work(const std::shared_ptr<State>& state, Task first) {
    Task task = std::move(first);
    while (task) {
        task();
        task = nullptr;
        std::unique_lock lock(state->mutex);
        ++state->idle;
        const bool woken = state->wake.wait_for(lock, state->idle_limit, [&] {
            return !state->handed_over.empty() || state->stopping;
        });
        --state->idle;
        if (woken && !state->handed_over.empty()) {
            task = std::move(state->handed_over.front());
            state->handed_over.pop_front();
        }
    }
}

}  // namespace tvrl::desktop
