// An object's photos and comments with attachments.
#include <gtest/gtest.h>

#include <string>

#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

// Drives an object's photo and comment endpoints over HTTP and checks what the server hands back.
// Before each test, SetUp creates a new house for sale, keeps its address in path and loads a PNG
// into png, so the exact counts below start from zero. The tests upload under path and then read
// the lists again; photos() and covers() fetch anew on each call and hold no state. The file links
// in those answers are followed with fetch_url, which is given no token. An ASSERT that fails in
// SetUp keeps the test body from running with an empty path.
class ObjectMedia : public SharedServerTest {
  protected:
    std::string owner = token("owner@tvrl-demo.ru");
    std::string path;
    std::string png;

    void SetUp() override {
        auto r = api.post(
            "/api/v1/objects",
            {{"title", "Фото и комментарии"}, {"propertyType", "House"}, {"dealType", "Sale"}},
            owner);
        ASSERT_EQ(r.status, 201) << r.raw;
        path = "/api/v1/objects/" + std::to_string(r.body["id"].get<std::int64_t>());
        // The owner's own avatar serves as the test picture, so no image file has to be kept
        // beside the tests.
        png = api.fetch_url(api.get("/api/v1/profile", owner).body["avatarUrl"]).raw;
        // A PNG starts with one non-text byte and then these three letters, hence the offset of 1.
        ASSERT_EQ(png.substr(1, 3), "PNG");
    }

    json photos() { return api.get(path + "/photos", owner).body; }
    int covers() {
        int n = 0;
        // Each flag adds 0 or 1, so three photos with one cover give 1.
        for (const auto& p : photos()) n += p["isCover"].get<bool>();
        return n;
    }
};

TEST_F(ObjectMedia, ExactlyOnePhotoIsTheCover) {
    for (const char* name : {"первое.png", "второе.png", "третье.png"}) {
        auto r = api.upload(path + "/photos", png, name, owner);
        ASSERT_EQ(r.status, 201) << r.raw;
        EXPECT_EQ(r.body["fileName"], name);
    }
    json list = photos();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0]["isCover"].get<bool>());  // the first photo becomes the cover
    // Looking at list[0] alone would miss a second photo also marked as cover; the count catches
    // it.
    EXPECT_EQ(covers(), 1);

    const auto second = list[1]["id"].get<std::int64_t>();
    ASSERT_EQ(api.send("PATCH", path + "/photos/" + std::to_string(second) + "/cover",
                       json::object(), owner)
                  .status,
              200);
    list = photos();
    EXPECT_TRUE(list[1]["isCover"].get<bool>());
    EXPECT_EQ(covers(), 1);

    // Deleting the cover hands it to the first photo left.
    ASSERT_EQ(api.send("DELETE", path + "/photos/" + std::to_string(second), nullptr, owner).status,
              204);
    // The first and third uploads remain, so index 0 is the first upload again.
    list = photos();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0]["isCover"].get<bool>());
    EXPECT_EQ(covers(), 1);
    expect_detail(api.send("DELETE", path + "/photos/" + std::to_string(second), nullptr, owner),
                  404);
}

TEST_F(ObjectMedia, AddedAndDeletedPhotosGoIntoTheMembersJournal) {
    auto added = api.upload(path + "/photos", png, "фасад.png", owner);
    ASSERT_EQ(added.status, 201) << added.raw;
    ASSERT_EQ(api.send("DELETE", path + "/photos/" + std::to_string(added.body["id"].get<int>()),
                       nullptr, owner)
                  .status,
              204);
    auto journal = api.get(
        "/api/v1/team/" + std::to_string(member_id("owner@tvrl-demo.ru")) + "/activity", owner);
    ASSERT_EQ(journal.status, 200) << journal.raw;
    // The journal belongs to the member, not to this object, so it may hold older entries; just
    // the two newest are compared.
    ASSERT_GE(journal.body.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        // Newest first: the deletion precedes the upload made before it.
        EXPECT_EQ(journal.body[i]["action"], i == 0 ? "delete" : "create");
        EXPECT_EQ(journal.body[i]["entityType"], "photo");
        EXPECT_EQ(journal.body[i]["title"], "Фото и комментарии");
    }
}

TEST_F(ObjectMedia, PhotosAreServedWithoutTheBearerAsReencodedJpeg) {
    auto r = api.upload(path + "/photos", png, "фасад.png", owner);
    ASSERT_EQ(r.status, 201) << r.raw;
    for (const char* key : {"url", "thumbUrl"}) {
        const std::string url = r.body[key];
        EXPECT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
        auto served = api.fetch_url(url);
        ASSERT_EQ(served.status, 200) << url;
        // The upload was a PNG, but these three bytes open a JPEG, so the pictures behind both
        // links were encoded anew.
        EXPECT_EQ(served.raw.substr(0, 3), "\xFF\xD8\xFF");
    }
}

TEST_F(ObjectMedia, WhatIsNotAPictureOrTooLargeIsRefusedInRussian) {
    // The last case is a real PNG padded with 16 MiB of zeros, so its size is what gets it
    // refused; the others are small and fail on their content.
    const std::pair<std::string, int> cases[] = {
        {"<svg onload=alert(1)>", 422},
        {std::string("\xFF\xD8\xFF\xE0 broken jpeg", 17), 422},
        {"%PDF-1.7 not a photo", 422},
        {png + std::string(16 * 1024 * 1024, '\0'), 413},
    };
    for (const auto& [bytes, status] : cases) {
        const auto r = api.upload(path + "/photos", bytes, "photo.jpg", owner);
        expect_detail(r, status);
        // The limit in megabytes must be named for 413 only; for 422 the second half is already
        // true.
        EXPECT_TRUE(r.body["detail"].get<std::string>().find("МБ") != std::string::npos ||
                    status != 413)
            << r.raw;
    }
    EXPECT_TRUE(photos().empty());
}

TEST_F(ObjectMedia, CommentsCarryAnyFileServedForSaving) {
    auto added = api.post(path + "/comments", {{"text", "  Ключи у консьержа.  "}}, owner);
    ASSERT_EQ(added.status, 201) << added.raw;
    const std::string comment = std::to_string(added.body["id"].get<std::int64_t>());
    const std::string bytes = "<html><script>alert(1)</script></html>";
    auto attached =
        api.upload(path + "/comments/" + comment + "/attachment", bytes, "../../план.html", owner);
    ASSERT_EQ(attached.status, 201) << attached.raw;

    const json thread = api.get(path + "/comments", owner).body;
    ASSERT_EQ(thread.size(), 1u);
    EXPECT_EQ(thread[0]["text"], "Ключи у консьержа.");
    EXPECT_EQ(thread[0]["userName"], "Ольга Ковалёва");
    // The directories sent with the name are dropped and the last part is kept.
    EXPECT_EQ(thread[0]["attachmentFileName"], "план.html");
    auto served = api.fetch_url(thread[0]["attachmentUrl"]);
    ASSERT_EQ(served.status, 200);
    EXPECT_EQ(served.raw, bytes);
    EXPECT_EQ(served.disposition, "attachment");
    // However the path is spelled, the file is the attachment and is offered for saving, never
    // shown as a page of this server.
    const std::string url = thread[0]["attachmentUrl"];
    const auto at = url.find("/files/attachments/");
    ASSERT_NE(at, std::string::npos) << url;
    for (const char* spelling :
         {"/files//attachments/", "/files/./attachments/", "/files/%2e/attachments/",
          "/files/photos/../attachments/", "/files/attachments%2f", "/files/./%61ttachments/"}) {
        std::string respelled = url;
        respelled.replace(at, std::string("/files/attachments/").size(), spelling);
        const auto r = api.fetch_url(respelled);
        SCOPED_TRACE(respelled);
        // A spelling may also be refused; the rule binds those that are served.
        if (r.status == 200) {
            EXPECT_EQ(r.disposition, "attachment");
        }
    }
    // Without one spelling that must answer 200, the loop above could pass with every request
    // refused.
    std::string doubled = url;
    doubled.replace(at, std::string("/files/").size(), "/files//");
    EXPECT_EQ(api.fetch_url(doubled).status, 200) << "a spelling the library serves";

    // Only the author attaches to a comment; files have a size limit.
    const std::string head = token("head@tvrl-demo.ru");
    expect_detail(api.upload(path + "/comments/" + comment + "/attachment", "x", "x.txt", head),
                  403);
    expect_detail(api.upload(path + "/comments/" + comment + "/attachment",
                             std::string(21 * 1024 * 1024, 'x'), "big.bin", owner),
                  413);
    expect_detail(api.upload(path + "/comments/99999999/attachment", "x", "x.txt", owner), 404);
}

}  // namespace
