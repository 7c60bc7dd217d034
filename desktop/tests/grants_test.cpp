/*
 * Pins down three allow lists: operation names the page may call, addresses that may be opened
 * outside, and origins that count as the app itself. Each is a table of accepted inputs and near
 * misses run through one predicate, and a separate count guards the operation list against
 * additions the table does not name.
 */
#include <gtest/gtest.h>

#include "host/grants.hpp"

namespace tvrl::desktop {
namespace {

struct NameCase {
    std::string name;
    bool granted;
};

// The quotes make an empty name or a trailing space, as in "login ", visible in a failure message.
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << '"' << c.name << '"';
}

class Grants : public testing::TestWithParam<NameCase> {};

TEST_P(Grants, AllowTheSixCommandsAndSixShellOperationsOnly) {
    EXPECT_EQ(is_granted(GetParam().name), GetParam().granted);
}

// Thirteen rows expect true: six bare commands and seven plugin operations. Names match exactly,
// so another case or a trailing space is refused, and one granted operation of a plugin says
// nothing about its others.
INSTANTIATE_TEST_SUITE_P(
    Names, Grants,
    testing::Values(
        NameCase{"auth_status", true}, NameCase{"login", true}, NameCase{"logout", true},
        NameCase{"api_request", true}, NameCase{"api_upload", true}, NameCase{"api_download", true},
        NameCase{"plugin:dialog|open", true}, NameCase{"plugin:dialog|save", true},
        NameCase{"plugin:dialog|message", true}, NameCase{"plugin:opener|open_url", true},
        NameCase{"plugin:opener|open_path", true}, NameCase{"plugin:notification|notify", true},
        NameCase{"plugin:window|close", true}, NameCase{"plugin:notification|show", false},
        NameCase{"plugin:dialog|ask", false}, NameCase{"plugin:window|create", false},
        NameCase{"plugin:fs|read_file", false}, NameCase{"plugin:shell|execute", false},
        NameCase{"plugin:opener|reveal_item_in_dir", false}, NameCase{"AUTH_STATUS", false},
        NameCase{"login ", false}, NameCase{"", false}));

// The table can only test names it lists, so an extra grant would pass unnoticed there. Whoever
// adds an operation must change this count and should add a row above.
TEST(Grants, ListExactlyThirteenOperations) {
    EXPECT_EQ(granted_operations().size(), 13u);
}

struct UrlCase {
    std::string url;
    bool openable;
};

void PrintTo(const UrlCase& c, std::ostream* out) {
    *out << '"' << c.url << '"';
}

class OpenableUrls : public testing::TestWithParam<UrlCase> {};

TEST_P(OpenableUrls, AreHttpHttpsMailtoAndTelOnly) {
    EXPECT_EQ(is_openable_url(GetParam().url), GetParam().openable) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, OpenableUrls,
    testing::Values(UrlCase{"https://tavrel.ru/objects/12", true},
                    UrlCase{"http://example.com", true}, UrlCase{"HTTPS://EXAMPLE.COM/", true},
                    UrlCase{"mailto:agent@example.com", true}, UrlCase{"tel:+79990001122", true},
                    UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false},
                    UrlCase{"data:text/html,hi", false}, UrlCase{"ftp://example.com/x", false},
                    UrlCase{"tvrl://app/index.html", false}, UrlCase{"smb://server/share", false},
                    UrlCase{"/relative/path", false}, UrlCase{"https", false}, UrlCase{"", false},
                    UrlCase{" https://x.ru", false}));

struct OriginCase {
    std::string url;
    bool own;
};

void PrintTo(const OriginCase& c, std::ostream* out) {
    *out << '"' << c.url << '"';
}

class AppOriginsCheck : public testing::TestWithParam<OriginCase> {};

TEST_P(AppOriginsCheck, MatchSchemeHostAndPort) {
    // Origins are given without a path; the port is part of the second one, so 1421 on the same
    // host is foreign.
    const AppOrigins origins({"tvrl://app", "http://localhost:1420"});
    EXPECT_EQ(origins.contains(GetParam().url), GetParam().own) << GetParam().url;
}

// User info before "@" is skipped when the host is read: "user@localhost:1420" is still localhost,
// while "app@evil" has the host evil. A port must be a number of at most 65535, so 99999 and 1x
// fail. Hosts are compared as text without regard to case, so "[::1]" does not match localhost.
INSTANTIATE_TEST_SUITE_P(
    Urls, AppOriginsCheck,
    testing::Values(
        OriginCase{"tvrl://app/index.html", true}, OriginCase{"tvrl://app/", true},
        OriginCase{"TVRL://APP/objects#/leads/7", true}, OriginCase{"http://localhost:1420/", true},
        OriginCase{"http://localhost:1421/", false}, OriginCase{"https://localhost:1420/", false},
        OriginCase{"tvrl://evil/index.html", false}, OriginCase{"http://127.0.0.1:8787/", false},
        OriginCase{"about:blank", false}, OriginCase{"about:srcdoc", false},
        OriginCase{"data:text/html,x", false}, OriginCase{"", false}, OriginCase{"tvrl:app", false},
        OriginCase{"http://user@localhost:1420/", true}, OriginCase{"tvrl://app@evil/", false},
        OriginCase{"tvrl://evil.app/", false}, OriginCase{"tvrl://app:99999/", false},
        OriginCase{"tvrl://ap p/", false}, OriginCase{"tvrl://app:1x/", false},
        OriginCase{"http://[::1]:1420/", false}));

}  // namespace
}  // namespace tvrl::desktop
