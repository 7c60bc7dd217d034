/*
 * Decides when to end the web process and drives the exchange with the page that comes first. Each
 * look takes fresh facts and passes them to one pure decision function; if that allows asking, the
 * page gets a question and a timer starts beside it. Whichever of answer and timer comes first
 * closes the question, and a yes is judged again on new facts before anything is recycled.
 */
#include "host/recycle.hpp"

#include <algorithm>
#include <utility>

namespace tvrl::desktop {

std::chrono::milliseconds RecyclePolicy::check_every() const {
    using std::chrono::milliseconds;
    // The default five minutes halve to 150 s and are cut to 30 s; an idle time of zero gives 250
    // ms, so the timer never spins.
    return std::clamp(idle / 2, milliseconds(250), milliseconds(std::chrono::seconds(30)));
}

RecycleStep decide_recycle(const RecycleFacts& facts, const RecyclePolicy& policy,
                           PageAnswer page) {
    const bool quiet = facts.calls_waiting == 0 && facts.tasks_in_flight == 0;
    // An unreadable size (0) never counts as growth. With a lowest of 180 MiB and growth of 80
    // MiB, 260 MiB is enough.
    const bool grown = facts.web_process_bytes != 0 &&
                       facts.web_process_bytes >= facts.lowest_bytes + policy.growth_bytes;
    if (!facts.page_settled || facts.idle < policy.idle || !quiet || !grown) {
        return RecycleStep::Wait;
    }
    switch (page) {
        case PageAnswer::NotAsked:
            return RecycleStep::AskPage;
        case PageAnswer::LetsGo:
            return RecycleStep::Recycle;
        case PageAnswer::Keeps:
        case PageAnswer::Silent:
            break;
    }
    return RecycleStep::Wait;
}

struct Recycler::State {
    Window window;
    std::uint64_t lowest = 0;  // of the web process now running; 0 before its first reading
    unsigned question = 0;     // which question an answer or a timer belongs to
    bool asking = false;

    RecycleFacts facts() {
        RecycleFacts now = window.facts();
        if (now.page_settled && now.web_process_bytes != 0) {
            lowest = lowest == 0 ? now.web_process_bytes : std::min(lowest, now.web_process_bytes);
        }
        now.lowest_bytes = lowest;
        return now;
    }

    // The answer comes a moment later: what changed meanwhile (a click, a call) still counts.
    void answered(unsigned which, const RecyclePolicy& asked_with, std::optional<bool> lets_go) {
        // A timer left from an answered question must not close the one asked after it.
        if (!asking || which != question) return;
        asking = false;
        const PageAnswer page = !lets_go   ? PageAnswer::Silent
                                : *lets_go ? PageAnswer::LetsGo
                                           : PageAnswer::Keeps;
        if (decide_recycle(facts(), asked_with, page) != RecycleStep::Recycle) return;
        lowest = 0;  // a new process, with a level of its own
        window.recycle();
    }
    void timed_out(unsigned which) {
        if (!asking || which != question) return;
        asking = false;
        ++question;  // its answer, if it ever comes, is too late
    }
};

Recycler::Recycler(RecyclePolicy policy, Window window)
    : policy_(policy), state_(std::make_shared<State>(State{.window = std::move(window)})) {}

void Recycler::look(const RecyclePolicy& policy) {
    State& state = *state_;
    // Read before the asking check, so the lowest level is kept up to date even while a question
    // is open.
    const RecycleFacts facts = state.facts();
    if (state.asking) return;
    if (decide_recycle(facts, policy, PageAnswer::NotAsked) != RecycleStep::AskPage) return;
    // Set before the page is asked, or an answer given at once would be dropped.
    state.asking = true;
    const unsigned which = ++state.question;
    const std::weak_ptr<State> weak = state_;
    state.window.after(kRecycleAnswerWait, [weak, which] {
        if (const auto held = weak.lock()) held->timed_out(which);
    });
    state.window.ask_page([weak, which, policy](std::optional<bool> lets_go) {
        if (const auto held = weak.lock()) held->answered(which, policy, lets_go);
    });
}

}  // namespace tvrl::desktop
