#pragma once
// A client left open all week. The page keeps nothing from one screen to the next, but WebKit's
// web process keeps what its allocators took: it climbs with every screen change and never gives
// the memory back. So, when nobody can notice, the host ends the web process and loads the page
// again on the same route; the session (held by the host) and client mode (in the page's storage)
// come back as they were. Nobody can notice when the web process has grown well past its lowest
// level, no input has reached the window for some minutes, no call of the page is waiting for its
// reply (a request, an upload, a download, a native dialog), and the page lets go: nothing unsaved,
// no dialog open, no login standing over an ended session. The same rule serves every platform.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tvrl::desktop {

// Run in the app's page: false when the page keeps its process (it cancelled the event).
inline constexpr std::string_view kRecycleRequestScript =
    "window.dispatchEvent(new Event('tvrl-recycle-request', {cancelable: true}))";
// A page that does not answer within this is busy (a confirm() it waits in, say): asked later.
inline constexpr std::chrono::milliseconds kRecycleAnswerWait{1500};

struct RecyclePolicy {
    // No input to the window for this long.
    std::chrono::milliseconds idle{std::chrono::minutes(5)};
    // The web process this far above its lowest reading once its page settled. In the soak
    // (docs/performance.md) a fresh page's process gains about 35–55 MiB on the first visit of
    // every screen and then climbs in a saw; this puts the recycle some 25 MiB above that level.
    std::uint64_t growth_bytes = std::uint64_t{80} << 20;

    // How often the host looks: often enough to act soon after the idle time has passed.
    std::chrono::milliseconds check_every() const;
};

// What the host knows when it looks.
struct RecycleFacts {
    std::chrono::milliseconds idle{0};    // since the last input to the window
    int calls_waiting = 0;                // the page's calls still without their reply
    int tasks_in_flight = 0;              // worker tasks still running (their reply may be back)
    std::uint64_t web_process_bytes = 0;  // resident now; 0 when it cannot be read
    std::uint64_t lowest_bytes = 0;       // the lowest reading of this web process
    // The page finished loading a few seconds ago: before that the process is still growing into
    // its level after start-up, and its readings would count as growth.
    bool page_settled = false;
};

enum class PageAnswer {
    NotAsked,
    LetsGo,
    Keeps,   // unsaved edits, a dialog open, a login over an ended session
    Silent,  // no answer in time, or no app page to ask
};

enum class RecycleStep { Wait, AskPage, Recycle };

RecycleStep decide_recycle(const RecycleFacts& facts, const RecyclePolicy& policy, PageAnswer page);

// Looks when the platform's timer says, asks the page when the host's facts allow it, and
// recycles when the page lets go and the facts still hold.
class Recycler {
  public:
    // What the platform's window lends. Everything runs on the main thread.
    struct Window {
        // The facts as they are now; `lowest_bytes` is left to the recycler.
        std::function<RecycleFacts()> facts;
        // Runs kRecycleRequestScript in the app's page and hands over its value; nothing when it
        // could not run or gave no boolean.
        std::function<void(std::function<void(std::optional<bool>)> answer)> ask_page;
        // Calls `task` once, `delay` from now.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> task)> after;
        // Ends the web process and loads the page again on its route.
        std::function<void()> recycle;
    };

    Recycler(RecyclePolicy policy, Window window);

    // The platform's timer, every policy().check_every().
    void check() { look(policy_); }
    // Test builds: the same as soon as the page and the bridge allow it, idle or grown or not.
    void check_now() { look(RecyclePolicy{.idle{}, .growth_bytes = 0}); }

  private:
    struct State;
    void look(const RecyclePolicy& policy);
    RecyclePolicy policy_;
    std::shared_ptr<State> state_;
};

}  // namespace tvrl::desktop
