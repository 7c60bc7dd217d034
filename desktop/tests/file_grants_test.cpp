// Which paths a grant covers: the spellings the system takes for the granted file and nothing
// else, on Linux byte for byte, on Windows as Windows reads a path; and a downloaded file is
// opened only while its path still reaches the file that was written, whatever links lie on it.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "api/utf16.hpp"
#include "host/file_grants.hpp"

namespace tvrl::desktop {
namespace {

namespace fs = std::filesystem;

struct PathCase {
    const char* name;
    std::string granted;  // UTF-8, as a dialog returns it
    std::string asked;    // UTF-8, as the page sends it
    bool same;
};

void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

class GrantedPaths : public testing::TestWithParam<PathCase> {};

TEST_P(GrantedPaths, CoverEverySpellingOfTheFileAndNoOtherFile) {
    const auto& c = GetParam();
    FileGrants files;
    files.chosen_to_read(desktop::Json(c.granted));
    files.chosen_to_write(desktop::Json::array({c.granted}));
    const auto asked = api::path_from_utf8(c.asked);
    EXPECT_EQ(files.may_read(asked), c.same) << c.asked;
    EXPECT_EQ(files.take_write(asked).has_value(), c.same) << c.asked;
}

// Written with "/" and a root that is absolute on either system, so both run them.
#ifdef _WIN32
const std::string kRoot = "C:/Users/Анна";
#else
const std::string kRoot = "/home/анна";
#endif
const std::string kReport = kRoot + "/Документы/Презентация объекта.pdf";

INSTANTIATE_TEST_SUITE_P(
    OnEverySystem, GrantedPaths,
    testing::Values(PathCase{"the path itself", kReport, kReport, true},
                    PathCase{"dot segments", kReport,
                             kRoot + "/Документы/../Документы/./Презентация объекта.pdf", true},
                    PathCase{"a neighbour", kReport,
                             kRoot + "/Документы/Презентация объекта (2).pdf", false},
                    PathCase{"climbing out", kReport,
                             kRoot + "/Документы/../../../Презентация объекта.pdf", false},
                    PathCase{"the folder", kReport, kRoot + "/Документы", false},
                    PathCase{"relative", "Документы/Презентация объекта.pdf",
                             "Документы/Презентация объекта.pdf", false},
                    PathCase{"empty", "", "", false}));

#ifdef _WIN32
const std::string kShared = R"(\\server\share\Отчёт.pdf)";

INSTANTIATE_TEST_SUITE_P(
    OnWindows, GrantedPaths,
    testing::Values(
        PathCase{"backslashes", kReport, R"(C:\Users\Анна\Документы\Презентация объекта.pdf)",
                 true},
        PathCase{"either case, Cyrillic too", kReport,
                 R"(c:\USERS\анна\ДОКУМЕНТЫ\презентация ОБЪЕКТА.PDF)", true},
        PathCase{"verbatim prefix", kReport,
                 R"(\\?\C:\Users\Анна\Документы\Презентация объекта.pdf)", true},
        PathCase{"trailing dots and spaces", kReport, kReport + ". .", true},
        PathCase{"doubled separators", kReport,
                 R"(C:\\Users\Анна//Документы\Презентация объекта.pdf)", true},
        PathCase{"another drive", kReport, R"(D:\Users\Анна\Документы\Презентация объекта.pdf)",
                 false},
        PathCase{"a stream of the file", kReport, kReport + ":скрытое", false},
        PathCase{"a stream granted", kReport + ":скрытое", kReport + ":скрытое", false},
        PathCase{"the data stream by its name", kReport + "::$DATA", kReport + "::$DATA", false},
        PathCase{"ordinal, not linguistic", R"(C:\Users\a\Straße.txt)", R"(C:\Users\a\STRASSE.txt)",
                 false},
        PathCase{"verbatim keeps its dots", kReport,
                 R"(\\?\C:\Users\Анна\Документы\..\Документы\Презентация объекта.pdf)", false},
        PathCase{"verbatim keeps trailing dots", kReport,
                 R"(\\?\C:\Users\Анна\Документы\Презентация объекта.pdf.)", false},
        PathCase{"share", kShared, R"(\\SERVER\Share\отчёт.pdf)", true},
        PathCase{"share, forward slashes", kShared, "//server/share/Отчёт.pdf", true},
        PathCase{"share, verbatim", kShared, R"(\\?\UNC\server\share\Отчёт.pdf)", true},
        PathCase{"share is the root", kShared, R"(\\server\share\..\..\Отчёт.pdf)", true},
        PathCase{"another share", kShared, R"(\\server\other\Отчёт.pdf)", false},
        PathCase{"drive-relative", "C:Отчёт.pdf", "C:Отчёт.pdf", false},
        PathCase{"root of the current drive", R"(\Отчёт.pdf)", R"(\Отчёт.pdf)", false},
        PathCase{"device namespace", R"(\\.\C:\Отчёт.pdf)", R"(\\.\C:\Отчёт.pdf)", false},
        PathCase{"a pipe", R"(\\.\pipe\tvrl)", R"(\\.\pipe\tvrl)", false},
        PathCase{"object manager", R"(\??\C:\Отчёт.pdf)", R"(\??\C:\Отчёт.pdf)", false},
        PathCase{"volume by its id", R"(\\?\Volume{01234567-89ab-cdef-0123-456789abcdef}\x)",
                 R"(\\?\Volume{01234567-89ab-cdef-0123-456789abcdef}\x)", false}));
#else
INSTANTIATE_TEST_SUITE_P(
    OnLinux, GrantedPaths,
    testing::Values(PathCase{"case matters", kReport,
                             "/home/анна/документы/презентация объекта.pdf", false},
                    PathCase{"a backslash is a letter", kReport,
                             "/home/анна/Документы\\Презентация объекта.pdf", false}));
#endif

// A folder with two folders of one file each and links to them: "link" → a, "other" → b.
class LinkedFolders {
  public:
    LinkedFolders() {
        root_ = fs::temp_directory_path() /
                api::path_from_utf8("tvrl-ссылки-" + std::to_string(std::random_device{}()));
        fs::create_directories(root_ / "a");
        fs::create_directories(root_ / "b");
        own_links_ = link(root_ / "a", root_ / "link") && link(root_ / "b", root_ / "other");
        if (!own_links_) {
            fs::remove_all(root_);
            root_ = given();
        }
        if (root_.empty()) return;
        std::ofstream(root_ / "a" / kName) << "a";
        std::ofstream(root_ / "b" / kName) << "b";
    }
    ~LinkedFolders() {
        std::error_code ignored;
        if (own_links_) fs::remove_all(root_, ignored);
    }
    LinkedFolders(const LinkedFolders&) = delete;
    LinkedFolders& operator=(const LinkedFolders&) = delete;

    bool ready() const { return !root_.empty(); }
    fs::path file(const char* folder) const { return root_ / folder / kName; }
    // Whether the links can be moved: a Windows program under Wine that renames a link of the
    // Linux file system renames the folder it leads to instead.
    bool own_links() const { return own_links_; }
    // "link" now leads where "other" did.
    void swap_links() const {
        fs::rename(root_ / "link", root_ / "link-was");
        fs::rename(root_ / "other", root_ / "link");
    }

    static inline const fs::path kName = api::path_from_utf8("Презентация объекта.pdf");

  private:
    static bool link(const fs::path& target, const fs::path& at) {
#ifdef _WIN32
        // Wine answers success and makes nothing: a link counts only when it leads somewhere.
        CreateSymbolicLinkW(
            at.c_str(), target.c_str(),
            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
#else
        fs::create_directory_symlink(target, at);
#endif
        std::error_code error;
        return fs::is_directory(at, error);
    }
    // Made outside by the test's runner where this system cannot make one (Wine: ctest's fixture
    // makes them as links of the Linux file system, which Wine follows).
    static fs::path given() {
        const char* folder = std::getenv("TVRL_TEST_LINKS");
        return folder ? api::path_from_utf8(folder) : fs::path();
    }
    fs::path root_;
    bool own_links_ = false;
};

TEST(FileGrants, ADownloadOpensOnlyWhileItsPathReachesTheFileWritten) {
    const LinkedFolders folders;
    if (!folders.ready()) GTEST_SKIP() << "no links here: set TVRL_TEST_LINKS (ctest does)";
    FileGrants files;
    files.written(folders.file("link"));
    const auto written = files.openable(folders.file("a"));
    ASSERT_TRUE(written) << "the file the link led to";
    EXPECT_EQ(files.openable(folders.file("link")), written) << "the path that was written";
    EXPECT_FALSE(files.openable(folders.file("other"))) << "a file of the same name elsewhere";
#ifdef _WIN32
    const auto shouted = api::path_from_utf8(api::utf8_of(*written) + ". ");
    EXPECT_EQ(files.openable(shouted), written);
    EXPECT_EQ(files.openable(L"\\\\?\\" + written->native()), written);
    std::wstring upper = written->native();
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    EXPECT_EQ(files.openable(upper), written);
#endif
    if (!folders.own_links()) return;
    folders.swap_links();
    EXPECT_FALSE(files.openable(folders.file("link"))) << "the link now leads to another file";
    EXPECT_EQ(files.openable(folders.file("a")), written);
}

}  // namespace
}  // namespace tvrl::desktop
