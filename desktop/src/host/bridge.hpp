#pragma once
// The IPC plumbing shared by every platform: the page's messages are checked (sender, grants,
// arguments), routed to their operation, run on the main thread or on a worker (never queued), and
// each reply is handed back on the main thread to the promise that asked for it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/grants.hpp"
#include "host/operation.hpp"
#include "host/platform.hpp"
#include "host/worker_pool.hpp"

namespace tvrl::desktop {

// The largest message a page may post: the interface's largest request body is a few kilobytes,
// and the server takes no JSON body above 1 MiB.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;

class Bridge {
  public:
    Bridge(std::vector<Operation> operations, AppOrigins origins, std::string token,
           MainThreadPost post);

    // One message from the page, on the main thread. `page_url` is the address the sending view
    // shows; `message` the text the page-side bridge posted: {"token","id","command","args"}. The
    // reply goes back as a frame carrying the call's id (see to_frame), through `post`, since
    // neither platform's message channel answers a message itself. A message that names no call
    // (no id), is over the size cap or comes from a page that is not the app's is answered with
    // nothing: nobody the app knows waits for it.
    void receive(std::string_view page_url, std::string_view message, PostFrame post);

    // Runs a named operation after the grant and argument checks.
    void invoke(const std::string& name, const Json& args, Completion reply);

    // The secret the page-side bridge sends with every call; pages that did not get the bridge
    // script (other origins, other frames) cannot know it.
    const std::string& token() const { return token_; }
    int tasks_in_flight() const { return in_flight_->load(); }
    // Calls taken whose reply has not gone back yet: requests, uploads and downloads on workers,
    // and the native dialogs the page waits on.
    int calls_waiting() const { return waiting_->load(); }

  private:
    // The callers' completions of worker operations, by call id. Only the main thread touches
    // them: a completion may hold platform objects (WebKit's reply) that must be released there,
    // so a worker carries the id and leaves its reply in `Finished`, never the completion.
    using Pending = std::map<std::uint64_t, Completion>;
    // Replies of workers waiting for the main thread, which takes all of them in one go: a burst
    // of answers costs one wake-up of its loop, not one each.
    struct Finished {
        std::mutex mutex;
        std::vector<std::pair<std::uint64_t, Reply>> replies;
    };
    void run_on_worker(Action action, Completion reply);
    static void finish(const std::shared_ptr<Finished>& finished,
                       const std::weak_ptr<Pending>& pending, const MainThreadPost& post,
                       std::uint64_t id, Reply reply);

    std::map<std::string, Operation, std::less<>> operations_;
    AppOrigins origins_;
    std::string token_;
    MainThreadPost post_;
    std::shared_ptr<std::atomic<int>> in_flight_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> waiting_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
    std::shared_ptr<Finished> finished_ = std::make_shared<Finished>();
    std::uint64_t next_call_ = 0;
    WorkerPool workers_;
};

// A fresh random token (128 bits, hex) for one run.
std::string make_bridge_token();

}  // namespace tvrl::desktop
