#include "host/close_guard.hpp"

#include <string>
#include <utility>

namespace tvrl::desktop {

struct CloseGuard::State {
    enum class Phase { Open, Asking, Closing };

    std::optional<Window> window;
    Phase phase = Phase::Open;
    unsigned question = 0;  // which request an answer or a timer belongs to

    void finish() {
        phase = Phase::Closing;
        if (window) window->close();
    }
    void answered(unsigned which, std::optional<bool> lets_go) {
        if (phase != Phase::Asking || which != question) return;
        if (lets_go == false) {
            phase = Phase::Open;
        } else {
            finish();
        }
    }
    void timed_out(unsigned which) {
        if (phase == Phase::Asking && which == question) finish();
    }
};

CloseGuard::CloseGuard() : state_(std::make_shared<State>()) {}

void CloseGuard::attach(Window window) {
    state_->window = std::move(window);
    state_->phase = State::Phase::Open;
}

void CloseGuard::detach() {
    // A fresh state: callbacks hold the old one only weakly.
    state_ = std::make_shared<State>();
}

bool CloseGuard::close_requested() {
    State& state = *state_;
    if (!state.window || state.phase == State::Phase::Closing) return true;
    // A second click while the page is asked changes nothing: the answer or the timer decides.
    if (state.phase == State::Phase::Asking) return false;
    state.phase = State::Phase::Asking;
    const unsigned which = ++state.question;
    const std::weak_ptr<State> weak = state_;
    state.window->after(kCloseAnswerWait, [weak, which] {
        if (const auto held = weak.lock()) held->timed_out(which);
    });
    state.window->ask_page([weak, which](std::optional<bool> lets_go) {
        if (const auto held = weak.lock()) held->answered(which, lets_go);
    });
    return false;
}

void CloseGuard::page_closes() {
    // Held here: the window's close detaches the guard, which lets go of this state.
    const auto state = state_;
    if (state->window && state->phase != State::Phase::Closing) state->finish();
}

Operation close_operation(std::shared_ptr<CloseGuard> guard) {
    return {std::string(kCloseOperation), RunsOn::MainThread,
            [guard = std::move(guard)](const Arguments&) -> Action {
                // The page hears back before its window goes.
                return [guard](const Completion& done) {
                    done(Json(nullptr));
                    guard->page_closes();
                };
            }};
}

}  // namespace tvrl::desktop
