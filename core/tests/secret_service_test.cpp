// The real Secret Service: `make test` runs this inside scripts/desktop-session, which provides a
// private D-Bus session with an unlocked gnome-keyring.
#include <gtest/gtest.h>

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

TEST(SecretService, WithoutAnyServiceTheSessionLivesInMemory) {
    // Pointing the bus at nothing makes every store call fail, as on a desktop without a keyring.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tvrl-bus", 1);
    auto store = api::make_system_credential_store("ru.tavrel.desktop.test", "absent");
    auto read = store->read();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), api::ApiError::Kind::Keychain);

    test::ScriptedServer server([](const test::Received&) { return test::token_answer("A", "R"); });
    api::ApiClient client(server.base_url(),
                          api::make_system_credential_store("ru.tavrel.desktop.test", "absent"));
    EXPECT_FALSE(client.is_authenticated());
    ASSERT_TRUE(client.login("a@b.ru", "p"));
    EXPECT_TRUE(client.is_authenticated());
}
