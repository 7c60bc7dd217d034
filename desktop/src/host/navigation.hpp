#pragma once
// What the window does with a navigation of its page, and with a page process that crashed: the
// rules both platforms wire into their web view's events.

#include <string_view>

#include "host/grants.hpp"

namespace tvrl::desktop {

enum class Navigation {
    Allow,          // the app's own page (or a blank one)
    OpenInBrowser,  // a web link the user clicked: the system browser shows it, the window does not
    Refuse,         // anything else: scripted redirects, forms, other schemes, other origins
};

// A navigation of the window's main frame to `url`; `clicked_link` when the user clicked a link.
// The window never shows a foreign site.
Navigation decide_navigation(const AppOrigins& origins, std::string_view url, bool clicked_link);

// A crashed page process would leave an empty window: the page is loaded again, a few times in a
// row at most so that a page that always crashes does not spin. A load that completes starts the
// count again.
class CrashRecovery {
  public:
    static constexpr int kMaxReloads = 3;
    // The text shown when the reloads are used up; the window closes after it.
    static constexpr std::string_view kGiveUpText =
        "Окно программы TVRL не удалось показать: процесс страницы аварийно завершился несколько "
        "раз подряд. Программа будет закрыта; запустите её снова.";

    // The page's process ended abnormally: true to load the page again, false to give up.
    bool reload_after_crash() { return reloads_++ < kMaxReloads; }
    void load_started() { failed_ = false; }
    void load_failed() { failed_ = true; }
    void load_finished() {
        if (!failed_) reloads_ = 0;
    }

  private:
    int reloads_ = 0;  // in a row, since the last load that completed
    bool failed_ = false;
};

}  // namespace tvrl::desktop
