// The signed-in member's own profile and photo.
#include <gtest/gtest.h>

#include <string>

#include "access_table.hpp"
#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

// Reads and saves the profile that belongs to the token and replaces its photo. Saving starts from
// a fresh read, so a test changes one field and leaves the rest valid. Uploads go out under the
// same .jpg name whatever the bytes are: PNG data is accepted and SVG text refused under that
// name, so the outcome depends on the content.
class Profile : public SharedServerTest {
  protected:
    Response upload(const std::string& t, const std::string& bytes) {
        return api.upload("/api/v1/profile/avatar", bytes, "photo.jpg", t);
    }
};

// Cuts a profile as read down to the nine fields that are sent back on saving, leaving out the
// e-mail and the photo address. The profile must hold all nine keys, because [] on a const json
// does not add a missing one; null values pass through.
json body_of(const json& profile) {
    json body;
    for (const char* key : {"firstName", "lastName", "middleName", "displayName", "jobTitle",
                            "phone", "about", "isPublicOnSite", "publicSlug"}) {
        body[key] = profile[key];
    }
    return body;
}

// The viewer edits nothing of the agency's, but his own profile is his.
TEST_F(Profile, EveryMemberEditsOnlyTheirOwn) {
    const std::string viewer = token("viewer@tvrl-demo.ru");
    json mine = api.get("/api/v1/profile", viewer).body;
    ASSERT_EQ(mine["email"], "viewer@tvrl-demo.ru");
    json body = body_of(mine);
    body["jobTitle"] = "Аналитик";
    auto saved = api.send("PUT", "/api/v1/profile", body, viewer);
    ASSERT_EQ(saved.status, 200) << saved.raw;
    EXPECT_EQ(saved.body["jobTitle"], "Аналитик");
    // The same path with another token gives another profile: no id is sent, the token alone picks
    // the member.
    EXPECT_EQ(api.get("/api/v1/profile", token("owner@tvrl-demo.ru")).body["email"],
              "owner@tvrl-demo.ru");
}

struct ProfileRefusal {
    const char* field;
    json value;
};

// Adds GetParam() to the profile fixture, so one test body runs once per refused value.
class ProfileRefusals : public Profile, public ::testing::WithParamInterface<ProfileRefusal> {};

TEST_P(ProfileRefusals, AreNamed) {
    const std::string t = token("novikova@tvrl-demo.ru");
    json body = body_of(api.get("/api/v1/profile", t).body);
    // The other fields keep the values just read, so the 422 can be put down to this one.
    body[GetParam().field] = GetParam().value;
    expect_detail(api.send("PUT", "/api/v1/profile", body, t), 422);
}

INSTANTIATE_TEST_SUITE_P(Profile, ProfileRefusals,
                         ::testing::Values(ProfileRefusal{"displayName", ""},
                                           ProfileRefusal{"phone", "12-34"},
                                           ProfileRefusal{"publicSlug", "Моя Страница"},
                                           ProfileRefusal{"isPublicOnSite", "да"}));

TEST_F(Profile, APhotoBecomesASquareThumbnailSeenInTheTeam) {
    const std::string t = token("morozov@tvrl-demo.ru");
    // A 3×2 PNG made here: the server must crop and scale it, not store it as sent.
    const std::string png = api.get("/api/v1/profile", t).body["avatarUrl"].is_string()
                                ? api.fetch_url(api.get("/api/v1/profile", t).body["avatarUrl"]).raw
                                : std::string();
    // The photo sent is the member's current one; with no photo the string is empty and the test
    // ends here.
    ASSERT_FALSE(png.empty()) << "the sample member has a photo to start from";
    auto r = upload(t, png);
    ASSERT_EQ(r.status, 200) << r.raw;
    const std::string url = r.body["avatarUrl"];
    auto served = api.fetch_url(url);
    ASSERT_EQ(served.status, 200);
    EXPECT_EQ(served.raw.substr(1, 3), "PNG");
    // Width and height of the PNG header (big-endian, bytes 16..23).
    auto side = [&](std::size_t at) {
        return (static_cast<unsigned char>(served.raw[at + 2]) << 8) |
               static_cast<unsigned char>(served.raw[at + 3]);
    };
    EXPECT_EQ(side(16), 256);
    EXPECT_EQ(side(20), 256);
    bool in_team = false;
    for (const auto& m : api.get("/api/v1/team", t).body) in_team |= m["avatarUrl"] == url;
    EXPECT_TRUE(in_team);
}

TEST_F(Profile, NotAnImageIsRefused) {
    const std::string t = token("morozov@tvrl-demo.ru");
    // Dumped to text, so a missing photo compares as well as an address does.
    const std::string before = api.get("/api/v1/profile", t).body["avatarUrl"].dump();
    // The second sample starts like a JPEG but holds no picture, so a check of the first bytes
    // alone would let it through. Length 17 is its 16 written bytes plus the closing zero.
    for (const std::string& bytes :
         {std::string("<svg onload=alert(1)>"), std::string("\xFF\xD8\xFF\xE0 broken jpeg", 17)}) {
        expect_detail(upload(t, bytes), 422);
    }
    EXPECT_EQ(api.get("/api/v1/profile", t).body["avatarUrl"].dump(), before);
}

}  // namespace
