/*
 * Checks the files built into the executable through the same table that serves them to the page.
 * One test walks the whole embedded web build: it sorts the paths by shape, reads the start page,
 * then scans each script for the names of further files, so that a script nothing names is
 * reported. The others cover the answers to paths the table does not hold, and tables whose start
 * page is absent or unreadable. The helpers share a single table of the real files, while the last
 * test builds small ones of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "host/assets.hpp"

namespace tvrl::desktop {
namespace {

const AssetTable& table() {
    static const AssetTable kTable(embedded_files());
    return kTable;
}

std::vector<std::string> paths_matching(const std::string& pattern) {
    const std::regex re(pattern);
    std::vector<std::string> out;
    for (auto path : table().paths()) {
        // The pattern has to cover the whole path, so a file in a subfolder of /assets/ matches
        // neither of the patterns used below.
        if (std::regex_match(path.begin(), path.end(), re)) out.emplace_back(path);
    }
    return out;
}

// Every hashed file the page can ask for: the start page names one bundle and its stylesheets;
// each screen's code is a chunk that some other script of the build imports when its route is
// first entered, so a chunk nobody names would be dead weight in the executable.
std::vector<std::string> named_assets(const std::string& text) {
    // "/assets/x-hash.js" from the start page, "./x-hash.js" between the scripts themselves.
    static const std::regex kName(R"((?:/assets/|\./)([^"'`/\s]+-[A-Za-z0-9_-]+\.(?:js|css)))");
    std::vector<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), kName), end; it != end; ++it) {
        // Group 1 leaves out the prefix, so both spellings give one form: "./x-Ab1.js" becomes
        // "/assets/x-Ab1.js". Repeated names are kept.
        out.push_back("/assets/" + (*it)[1].str());
    }
    return out;
}

TEST(EmbeddedAssets, HoldTheWebBuildWithEveryChunkReachable) {
    const auto paths = table().paths();
    for (std::string_view fixed : {"/index.html", "/logo.svg", "/logo_white.svg"}) {
        EXPECT_NE(std::find(paths.begin(), paths.end(), fixed), paths.end()) << fixed;
    }
    const auto scripts = paths_matching(R"(/assets/[^/]+-[A-Za-z0-9_-]+\.js)");
    const auto styles = paths_matching(R"(/assets/[^/]+-[A-Za-z0-9_-]+\.css)");
    // The sanitizer presets embed the stand-in page, which is a single bundle.
    ASSERT_FALSE(scripts.empty());
    ASSERT_FALSE(styles.empty());
    // The 3 stands for the fixed files above. With 5 scripts and 2 stylesheets the table must hold
    // exactly 10 paths, so a file of any other kind breaks the sum.
    EXPECT_EQ(paths.size(), 3 + scripts.size() + styles.size());

    const auto start = table().serve("/index.html");
    ASSERT_TRUE(start);
    EXPECT_NE(start.value().bytes.find(R"(<div id="app"></div>)"), std::string::npos);
    EXPECT_NE(start.value().bytes.find(R"(lang="ru")"), std::string::npos);
    const auto entry = named_assets(start.value().bytes);
    // Counts mentions, not distinct files: a start page naming its bundle twice would give 2 and
    // fail.
    EXPECT_EQ(std::count_if(entry.begin(), entry.end(),
                            [](const std::string& p) { return p.ends_with(".js"); }),
              1);

    // Starts from the start page's own names, as the entry bundle may be named by no script.
    std::vector<std::string> named(entry);
    for (auto path : paths) {
        const auto asset = table().serve(path);
        ASSERT_TRUE(asset) << path;
        // An unknown path is answered with the start page, so only the returned path proves that
        // this very file was found.
        EXPECT_EQ(asset.value().path, path);
        EXPECT_FALSE(asset.value().bytes.empty()) << path;
        if (path.ends_with(".js")) {
            for (auto& name : named_assets(asset.value().bytes)) named.push_back(std::move(name));
        }
    }
    for (const auto& path : named) {
        EXPECT_TRUE(table().serve(path)) << "named but not embedded: " << path;
    }
    for (const auto& path : scripts) {
        EXPECT_NE(std::find(named.begin(), named.end(), path), named.end())
            << "embedded but never loaded: " << path;
    }
}

class StartPageFallback : public testing::TestWithParam<std::string> {};

TEST_P(StartPageFallback, AnswersUnknownAndEmptyPaths) {
    const auto asset = table().serve(GetParam());
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset.value().path, "/index.html");
    EXPECT_EQ(asset.value().content_type, "text/html");
    EXPECT_EQ(asset.value().bytes, table().serve("/index.html").value().bytes);
}

// The last three are near misses of real paths: the lookup takes a missing slash, another letter
// case or a trailing slash as a different, unknown path.
INSTANTIATE_TEST_SUITE_P(Paths, StartPageFallback,
                         testing::Values("", "/", "/objects/12", "/assets/missing-00.js",
                                         "index.html", "/INDEX.HTML", "/logo.svg/"));

TEST(AssetTable, WithoutAStartPageOrWithBrokenDataServesNothing) {
    static constexpr EmbeddedFile kBroken[] = {{"/index.html", "not zlib", 20}};
    const auto broken = AssetTable(kBroken).serve("/");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "встроенные файлы интерфейса повреждены");
    // The table has no start page to fall back on, so an unknown path fails with the same text as
    // broken data, while the file it does hold is still served.
    static constexpr EmbeddedFile kNoStart[] = {{"/logo.svg", "", 0}};
    const auto no_start = AssetTable(kNoStart).serve("/missing");
    ASSERT_FALSE(no_start);
    EXPECT_EQ(no_start.error(), broken.error());
    EXPECT_TRUE(AssetTable(kNoStart).serve("/logo.svg"));
}

}  // namespace
}  // namespace tvrl::desktop
