#pragma once

// Members the team, office and role tests create for themselves, so that blocking, deleting or
// moving them never touches the sample staff that the other tests sign in as.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fixture.hpp"

namespace tvrl::demo::testkit {

struct NewMember {
    std::int64_t id = 0;
    std::string email;
    std::string password;
};

// Invites a member (as the owner unless another token is given); `fields` are added to the
// invitation's body.
inline NewMember invite_member(ApiClient& api, const std::string& token, json fields = {}) {
    static int next = 0;
    json body = {{"email", "new" + std::to_string(++next) + "@tvrl-demo.ru"},
                 {"firstName", "Новый"},
                 {"lastName", "Сотрудник " + std::to_string(next)},
                 {"roleCode", "manager"}};
    if (fields.is_object()) body.update(fields);
    auto r = api.post("/api/v1/team/invite", body, token);
    EXPECT_EQ(r.status, 201) << r.raw;
    if (r.status != 201) return {};
    return {r.body["id"].get<std::int64_t>(), body["email"].get<std::string>(),
            r.body["tempPassword"].get<std::string>()};
}

// The member as GET /api/v1/team/members shows them (null when absent).
inline json find_member(ApiClient& api, const std::string& token, std::int64_t id) {
    for (const auto& m : api.get("/api/v1/team/members", token).body) {
        if (m["id"] == id) return m;
    }
    return nullptr;
}

}  // namespace tvrl::demo::testkit
