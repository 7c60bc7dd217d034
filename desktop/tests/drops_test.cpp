/*
 * Feeds dropped URI lists to local_paths and DropReceiver and checks which local paths survive,
 * what they allow to be read, and what script the page gets. The receiver shares its FileGrants
 * with the test, so a grant made by receive can be queried right afterwards.
 */
#include <gtest/gtest.h>

#include "host/drops.hpp"

namespace tvrl::desktop {
namespace {

struct ListCase {
    // Becomes part of the gtest case name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    std::string uri_list;
    std::vector<std::string> paths;
};

void PrintTo(const ListCase& c, std::ostream* out) {
    *out << c.name;
}

class DroppedUris : public testing::TestWithParam<ListCase> {};

TEST_P(DroppedUris, YieldOnlyLocalFiles) {
    EXPECT_EQ(local_paths(GetParam().uri_list), GetParam().paths);
}

// Escapes are decoded to UTF-8, so "%D0%B4%D0%BE%D0%BC%201.jpg" gives "дом 1.jpg". An escaped
// slash is refused because decoding "..%2Fetc" would add a path segment; "%4" is cut short and
// "%FF%FE" is not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Lists, DroppedUris,
    testing::Values(
        ListCase{"two_files_crlf",
                 "file:///home/a/1.jpg\r\nfile:///home/a/2.png\r\n",
                 {"/home/a/1.jpg", "/home/a/2.png"}},
        ListCase{"escapes_and_cyrillic",
                 "file:///home/a/%D0%B4%D0%BE%D0%BC%201.jpg",
                 {"/home/a/дом 1.jpg"}},
        ListCase{"localhost_and_comment",
                 "# from the file manager\nFILE://localhost/tmp/x.png",
                 {"/tmp/x.png"}},
        ListCase{"web_and_other_host",
                 "https://example.com/a.jpg\nfile://server/share/a.jpg\nsmb://h/a.jpg\n",
                 {}},
        ListCase{"hosts_that_only_begin_like_localhost",
                 "file://localhost.evil.example/tmp/a.jpg\nfile://localhostx/tmp/a.jpg",
                 {}},
        ListCase{"escaped_nul_slash_or_bad_escape",
                 "file:///tmp/a%00.jpg\nfile:///tmp/..%2Fetc\nfile:///tmp/%zz\nfile:///tmp/%4",
                 {}},
        ListCase{"query_relative_and_invalid_utf8",
                 "file:///tmp/a.jpg?x=1\nfile:relative.jpg\nfile:///tmp/%FF%FE.jpg",
                 {}}),
    [](const auto& test) { return test.param.name; });

TEST(DroppedUris, StopAtTheFileLimit) {
    std::string list;
    // The "<=" makes one entry more than the limit: a limit of 3 would give files 0 to 3, four in
    // all.
    for (std::size_t i = 0; i <= kMaxDroppedFiles; ++i)
        list += "file:///tmp/" + std::to_string(i) + "\n";
    EXPECT_EQ(local_paths(list).size(), kMaxDroppedFiles);
}

TEST(DropReceiver, GrantsExactlyTheDroppedFilesAndTellsThePageWhere) {
    auto files = std::make_shared<FileGrants>();
    DropReceiver receiver(files);
    const auto script =
        receiver.receive("file:///home/a/1.jpg\r\nhttps://example.com/2.jpg\r\n", 120, 340.5);
    ASSERT_TRUE(script);
    EXPECT_TRUE(files->may_read("/home/a/1.jpg"));
    EXPECT_FALSE(files->may_read("/home/a/2.jpg"));
    EXPECT_FALSE(files->may_read("/home/a"));
    EXPECT_FALSE(files->may_read("/etc/passwd"));
    // A drop grants reading only: it never opens a download target.
    EXPECT_FALSE(files->take_write("/home/a/1.jpg"));
    // The whole script is compared, so 120 must appear as the floating-point 120.0.
    EXPECT_EQ(*script, R"(window.dispatchEvent(new CustomEvent("tvrl-drop", {detail: )"
                       R"({"paths":["/home/a/1.jpg"],"x":120.0,"y":340.5}}));)");
}

TEST(DropReceiver, IgnoresADropWithoutLocalFiles) {
    auto files = std::make_shared<FileGrants>();
    DropReceiver receiver(files);
    EXPECT_FALSE(receiver.receive("https://example.com/a.jpg\r\n", 1, 1));
    EXPECT_FALSE(files->may_read("/a.jpg"));
}

TEST(DropScript, KeepsEveryPathInsideItsString) {
    // The path holds a real quote and a real U+2028; the raw string below expects both escaped,
    // since a bare quote would end the string early.
    const auto script = drop_script({{"/tmp/\"});alert(1);//\u2028.jpg"}, 0, 0});
    EXPECT_NE(script.find(R"(\"});alert(1);//\u2028.jpg)"), std::string::npos) << script;
}

}  // namespace
}  // namespace tvrl::desktop
