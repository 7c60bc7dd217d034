#pragma once
// Threads for the network commands. A task starts at once: on a worker that is idle, or on a new
// one when every worker is busy, so nothing ever waits behind another task. Reusing idle workers
// spares a thread start per call; a worker idle for longer than the limit ends, so a burst of
// calls leaves no crowd of threads behind.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tvrl::desktop {

class WorkerPool {
  public:
    using Task = std::function<void()>;

    explicit WorkerPool(std::chrono::milliseconds idle_limit = std::chrono::seconds(30));
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Throws std::system_error when a needed thread cannot be started.
    void run(Task task);

    int idle_workers() const;

  private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable wake;
        std::deque<Task> handed_over;  // each one already promised to a distinct idle worker
        int idle = 0;
        bool stopping = false;
        std::chrono::milliseconds idle_limit;
    };
    static void work(const std::shared_ptr<State>& state, Task first);

    // Shared with the workers, which are detached and may outlive the pool at exit.
    std::shared_ptr<State> state_;
};

}  // namespace tvrl::desktop
