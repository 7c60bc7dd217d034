// The real Secret Service: `make test` runs this inside scripts/desktop-session, which provides a
// private D-Bus session with an unlocked gnome-keyring.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "client_fixture.hpp"

using namespace tvrl;

namespace {

bool has_session_bus() {
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

}  // namespace

TEST(SecretService, WritesReadsAndDeletesTheEntry) {
    if (!has_session_bus())
        GTEST_SKIP() << "no D-Bus session (run through scripts/desktop-session)";
    auto store = api::make_system_credential_store("ru.tavrel.desktop.test", "entry");
    ASSERT_TRUE(store->remove());
    EXPECT_EQ(store->read().value(), std::nullopt);
    ASSERT_TRUE(store->write(R"({"access":"a","refresh":"r"})"));
    ASSERT_TRUE(store->write(R"({"access":"b","refresh":"s"})"));
    auto again = api::make_system_credential_store("ru.tavrel.desktop.test", "entry");
    EXPECT_EQ(again->read().value(), R"({"access":"b","refresh":"s"})");
    ASSERT_TRUE(store->remove());
    EXPECT_EQ(again->read().value(), std::nullopt);
    EXPECT_TRUE(store->remove()) << "deleting a missing entry succeeds";
}

TEST(SecretService, ClientKeepsTheSessionAcrossInstances) {
    if (!has_session_bus())
        GTEST_SKIP() << "no D-Bus session (run through scripts/desktop-session)";
    test::ScriptedServer server([](const test::Received&) { return test::token_answer("A", "R"); });
    const auto make = [&] {
        return api::ApiClient(server.base_url(), api::make_system_credential_store(
                                                     "ru.tavrel.desktop.test", "client"));
    };
    {
        auto first = make();
        first.logout();
        ASSERT_TRUE(first.login("a@b.ru", "p"));
    }
    auto raw = api::make_system_credential_store("ru.tavrel.desktop.test", "client");
    EXPECT_EQ(raw->read().value(), R"({"access":"A","refresh":"R"})");
    auto second = make();
    EXPECT_TRUE(second.is_authenticated());
    second.logout();
    EXPECT_EQ(raw->read().value(), std::nullopt);
    EXPECT_FALSE(make().is_authenticated());
}

// Without any Secret Service every store call fails, as on a desktop without a keyring, and the
// session lives in memory. The bus is pointed at nothing in a process of its own: GLib keeps the
// bus it first reached for the rest of a process, and the other tests here reach the real one.
TEST(SecretService, WithoutAnyServiceTheSessionLivesInMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto check = [] {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tvrl-bus", 1);
        auto store = api::make_system_credential_store("ru.tavrel.desktop.test", "absent");
        const auto read = store->read();
        if (read || read.error().kind() != api::ApiError::Kind::Keychain) {
            std::fputs("the store did not fail as a keychain error\n", stderr);
            std::exit(1);
        }
        bool in_memory = false;
        {
            // The server's threads end with it, before the exit: ThreadSanitizer counts a thread
            // still unjoined at exit as a leak.
            test::ScriptedServer server(
                [](const test::Received&) { return test::token_answer("A", "R"); });
            api::ApiClient client(server.base_url(), api::make_system_credential_store(
                                                         "ru.tavrel.desktop.test", "absent"));
            const bool before = client.is_authenticated();
            const bool signed_in = static_cast<bool>(client.login("a@b.ru", "p"));
            in_memory = !before && signed_in && client.is_authenticated();
        }
        if (!in_memory) std::fputs("the session did not live in memory\n", stderr);
        std::exit(in_memory ? 0 : 1);
    };
    EXPECT_EXIT(check(), testing::ExitedWithCode(0), "");
}
