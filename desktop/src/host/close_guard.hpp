#pragma once
// Closing the window goes through the page first, so that edits it holds are not lost unasked.
// The platform's close (GTK's delete-event, WM_CLOSE) asks the guard; the guard asks the page and
// waits a moment for its answer. A page that lets go, fails or does not answer in time closes the
// window; a page that keeps it asks the user itself and, when they agree, closes it through the
// `plugin:window|close` operation. The same rule serves every platform.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "host/operation.hpp"

namespace tvrl::desktop {

// Run in the app's page: false when the page keeps the window open (it cancelled the event).
inline constexpr std::string_view kCloseRequestScript =
    "window.dispatchEvent(new Event('tvrl-close-request', {cancelable: true}))";
// How long a page may take to answer before the window closes without it.
inline constexpr std::chrono::milliseconds kCloseAnswerWait{1500};
inline constexpr std::string_view kCloseOperation = "plugin:window|close";

class CloseGuard {
  public:
    // What the platform's window lends the guard. Everything runs on the main thread.
    struct Window {
        // Runs kCloseRequestScript in the app's page and hands over its value; nothing when it
        // could not run or gave no boolean (another page, a crashed web process).
        std::function<void(std::function<void(std::optional<bool>)> answer)> ask_page;
        // Calls `task` once, `delay` from now.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> task)> after;
        // Closes the window for good, without asking again.
        std::function<void()> close;
    };

    CloseGuard();

    void attach(Window window);
    // The window is gone: answers and timers still on their way do nothing.
    void detach();

    // The user closes the window: true when it may close right now; false while the page is
    // asked (the guard then closes it through `Window::close`, or the page keeps it).
    bool close_requested();
    // The page closes the window: the user agreed to lose what it held.
    void page_closes();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// `plugin:window|close`: replies, then closes the window through the guard.
Operation close_operation(std::shared_ptr<CloseGuard> guard);

}  // namespace tvrl::desktop
