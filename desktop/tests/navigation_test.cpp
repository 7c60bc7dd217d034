// The rules both platforms wire into their web view: where the window may go, what happens after
// a crashed page, and what a notification's click may hand to the page.
#include <gtest/gtest.h>

#include "host/navigation.hpp"
#include "host/notification.hpp"

namespace tvrl::desktop {
namespace {

// Shared by the navigation and route tables. One origin is https, so an https address may be
// either the app or an outside site, and only the full origin tells them apart.
const AppOrigins kOrigins({"tvrl://app", "https://tvrl.example"});

struct NavigationCase {
    std::string url;
    bool clicked;
    Navigation expected;
};

void PrintTo(const NavigationCase& c, std::ostream* out) {
    *out << c.url << (c.clicked ? " (clicked)" : "");
}

class Navigations : public testing::TestWithParam<NavigationCase> {};

TEST_P(Navigations, KeepTheWindowOnTheAppAndSendClickedWebLinksToTheBrowser) {
    EXPECT_EQ(decide_navigation(kOrigins, GetParam().url, GetParam().clicked), GetParam().expected);
}

// The app's own pages are allowed with or without a click. Any other address needs both a click
// and http or https to reach the browser; mailto is refused here even when clicked, although
// is_openable_url accepts it. "tvrl.example.evil.ru" only begins like the app's host, so it is
// treated as an ordinary web link.
INSTANTIATE_TEST_SUITE_P(
    Urls, Navigations,
    testing::Values(
        NavigationCase{"tvrl://app/index.html", false, Navigation::Allow},
        NavigationCase{"https://tvrl.example/index.html#/leads", true, Navigation::Allow},
        NavigationCase{"about:blank", false, Navigation::Allow},
        NavigationCase{"about:srcdoc", false, Navigation::Allow},
        NavigationCase{"https://tavrel.ru/help", true, Navigation::OpenInBrowser},
        NavigationCase{"HTTP://Tavrel.ru/", true, Navigation::OpenInBrowser},
        // Not by the user's click: a script or a form may not take the window away.
        NavigationCase{"https://tavrel.ru/help", false, Navigation::Refuse},
        NavigationCase{"https://tvrl.example.evil.ru/", true, Navigation::OpenInBrowser},
        NavigationCase{"http://tvrl.example/", false, Navigation::Refuse},
        NavigationCase{"file:///C:/Users/a/x.pdf", true, Navigation::Refuse},
        NavigationCase{"javascript:alert(1)", true, Navigation::Refuse},
        NavigationCase{"data:text/html,<b>x</b>", true, Navigation::Refuse},
        NavigationCase{"mailto:office@tavrel.ru", true, Navigation::Refuse},
        NavigationCase{"", true, Navigation::Refuse}));

TEST(CrashRecovery, ReloadsThreeTimesInARowThenGivesUp) {
    CrashRecovery crashes;
    // Uses up the whole allowance, with every reload failing. The call after the loop is one crash
    // too many and must be refused.
    for (int i = 0; i < CrashRecovery::kMaxReloads; ++i) {
        EXPECT_TRUE(crashes.reload_after_crash()) << i;
        crashes.load_started();
        // The failure is reported before the finish, and the finish that follows must not reset
        // the count; otherwise a page that cannot load would be reloaded without end.
        crashes.load_failed();
        crashes.load_finished();  // a failed load does not count as the page being back
    }
    EXPECT_FALSE(crashes.reload_after_crash());
}

TEST(CrashRecovery, ALoadThatCompletesStartsTheCountAgain) {
    CrashRecovery crashes;
    // Each round spends every allowed reload before one good load. Repeating it shows that the
    // count returns to zero each time, not just once or by a single step.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < CrashRecovery::kMaxReloads; ++i) {
            ASSERT_TRUE(crashes.reload_after_crash()) << round << ' ' << i;
        }
        crashes.load_started();
        crashes.load_finished();
    }
    EXPECT_TRUE(crashes.reload_after_crash());
}

struct RouteCase {
    std::string page;
    std::string route;
    // Empty when the click must hand nothing to the page.
    std::optional<std::string> script;
};

void PrintTo(const RouteCase& c, std::ostream* out) {
    *out << c.page << " → " << c.route;
}

class OpenRoutes : public testing::TestWithParam<RouteCase> {};

TEST_P(OpenRoutes, ReachOnlyTheAppsOwnPageAndOnlyAsARoute) {
    EXPECT_EQ(desktop::open_route_script(kOrigins, GetParam().page, GetParam().route),
              GetParam().script);
}

// Both the page and the route must pass: a valid route gets no script on a foreign page or
// about:blank. A route that could break out of the quoted detail string is refused outright, not
// escaped, and so are "../leads" and the id 0.
INSTANTIATE_TEST_SUITE_P(
    Clicks, OpenRoutes,
    testing::Values(
        RouteCase{
            "tvrl://app/index.html", "leads/42",
            "window.dispatchEvent(new CustomEvent('tvrl-open-route', {detail: \"leads/42\"}))"},
        RouteCase{"https://tvrl.example/index.html", "leads",
                  "window.dispatchEvent(new CustomEvent('tvrl-open-route', {detail: \"leads\"}))"},
        RouteCase{"https://evil.example/", "leads/42", {}},
        RouteCase{"about:blank", "leads/42", {}},
        RouteCase{"tvrl://app/index.html", "leads/42\"}));alert(1", {}},
        RouteCase{"tvrl://app/index.html", "../leads", {}},
        RouteCase{"tvrl://app/index.html", "leads/0", {}}));

}  // namespace
}  // namespace tvrl::desktop
