// The staff directory.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

class Team : public SharedServerTest {};

TEST_F(Team, TeamListsEveryMemberWithIdNameAndServedAvatar) {
    auto r = api.get("/api/v1/team", token("viewer@tvrl-demo.ru"));
    ASSERT_EQ(r.status, 200);
    ASSERT_TRUE(r.body.is_array());
    EXPECT_GE(r.body.size(), 10u);
    std::set<std::string> roles;
    for (const auto& m : r.body) {
        EXPECT_TRUE(m["id"].is_number_integer());
        EXPECT_TRUE(m["name"].is_string());
        roles.insert(m["roleCode"].get<std::string>());
    }
    EXPECT_EQ(roles, (std::set<std::string>{"owner", "admin", "office_head", "manager", "assistant",
                                            "viewer", "trainee"}));
    auto avatar = api.fetch_url(r.body[0]["avatarUrl"].get<std::string>());
    EXPECT_EQ(avatar.status, 200);
    EXPECT_EQ(avatar.content_type, "image/png");
    EXPECT_EQ(avatar.raw.substr(1, 3), "PNG");
}

}  // namespace
