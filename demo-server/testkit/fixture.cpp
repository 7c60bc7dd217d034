/*
 * Keeps one demo server for the whole test program and builds the fixture's helpers on it. The
 * first call that needs the server creates it, and a gtest environment stops it after the last
 * test. Sign-ins go through a cache by e-mail that outlives the single test.
 */
#include "fixture.hpp"

#include <cctype>
#include <chrono>
#include <map>
#include <memory>

namespace tvrl::demo::testkit {
namespace {

class SharedServer : public ::testing::Environment {
  public:
    static ServerProcess& get() {
        if (!server_) server_ = std::make_unique<ServerProcess>();
        return *server_;
    }
    void TearDown() override {
        if (server_) {
            // stop() forgets the process, so the destructor that reset() runs does not signal it
            // again and only removes the temporary folder.
            EXPECT_EQ(server_->stop(), 0) << "the shared demo server did not exit cleanly";
        }
        server_.reset();
    }

  private:
    static inline std::unique_ptr<ServerProcess> server_;
};
const auto* const shared_environment = ::testing::AddGlobalTestEnvironment(new SharedServer);

}  // namespace

ServerProcess& shared_server() {
    return SharedServer::get();
}

std::string SharedServerTest::token(const std::string& email) {
    // A login costs a password hash on both sides; the tests share one token per member for a few
    // minutes, well within the access tokens' lifetime.
    struct Cached {
        std::string token;
        std::chrono::steady_clock::time_point at;
    };
    static std::map<std::string, Cached> cache;
    const auto now = std::chrono::steady_clock::now();
    auto it = cache.find(email);
    if (it == cache.end() || now - it->second.at > std::chrono::minutes(5)) {
        // Replaces an entry older than five minutes as well as adding a missing one; the age
        // counts from before the login.
        it = cache.insert_or_assign(email, Cached{api.login(email)["accessToken"], now}).first;
    }
    return it->second.token;
}

std::int64_t SharedServerTest::member_id(const std::string& email) {
    const auto team = api.get("/api/v1/team", token("owner@tvrl-demo.ru"));
    for (const auto& m : team.body) {
        if (m["email"] == email) return m["id"].get<std::int64_t>();
    }
    ADD_FAILURE() << "no member " << email;
    return 0;
}

Connection sample_db() {
    return Connection(shared_server().data_dir() / "tvrl-demo.sqlite3");
}

std::string query_value(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned bytes keep isalnum defined for non-ASCII text and the table index within 0 to 15:
    // '+' is 0x2B and becomes %2B.
    for (unsigned char c : text) {
        if (std::isalnum(c) != 0) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void expect_detail(const Response& r, int status) {
    EXPECT_EQ(r.status, status) << r.raw;
    // ASSERT_ leaves only this helper, before a missing key is read; the calling test runs on.
    ASSERT_TRUE(r.body.is_object()) << r.raw;
    ASSERT_TRUE(r.body.contains("detail")) << r.raw;
    ASSERT_TRUE(r.body["detail"].is_string()) << r.raw;
    EXPECT_FALSE(r.body["detail"].get<std::string>().empty());
}

}  // namespace tvrl::demo::testkit
