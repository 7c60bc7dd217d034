// The stored window geometry: the key file text (on Linux checked against GLib, which wrote it
// in earlier versions), where the window opens, and the file in the user's settings folder.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <glib.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "api/utf16.hpp"
#include "host/window_geometry.hpp"

namespace tvrl::desktop {
namespace {

// Pins down how a window's size and place are stored, read back and applied. Texts go through
// parse_geometry and geometry_text. Outside Windows the same table of texts is also read by
// glib_parse, so the parser is held both to the written expectations and to GLib. The placement
// cases then turn stored values, these limits and a monitor list into an opening geometry. The
// last tests drive GeometryTracker through a maximise and restore, and send load_geometry and
// save_geometry through real files in a Scratch folder.
const WindowLimits kLimits{
    .default_width = 1200, .default_height = 800, .min_width = 900, .min_height = 600};
// A Rect is x, y, width, height: the second monitor used further down, {1920, 0, 1280, 1024},
// starts where this one ends.
const std::vector<Rect> kOneMonitor{{0, 0, 1920, 1080}};

// The two values differ in both optional parts: one has a position, with a negative x to cover the
// minus sign, the other has none and is maximised.
TEST(WindowGeometry, TextRoundTripsWithAndWithoutPosition) {
    for (const WindowGeometry& geometry :
         {WindowGeometry{.width = 1000, .height = 700, .position = Point{-20, 35}},
          WindowGeometry{.width = 1300, .height = 900, .maximized = true}}) {
        EXPECT_EQ(parse_geometry("main", geometry_text("main", geometry)), geometry);
    }
}

// An expected value of nullopt means the whole text is refused. The name serves only to label a
// failing case.
struct ParseCase {
    const char* name;
    const char* text;
    std::optional<WindowGeometry> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase; without it a failure would show the struct's raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.name;
}

// Empty on purpose: it ties the table to each TEST_P written for it, so a new row is run by all of
// them.
class ParseGeometry : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseGeometry, ReadsOnlyAWholeSize) {
    EXPECT_EQ(parse_geometry("main", GetParam().text), GetParam().expected);
}

// No position and not maximised, which is also what remains when a text has a good size but an
// incomplete position or an unreadable flag.
const WindowGeometry k1000x700{.width = 1000, .height = 700};

// The rows separate what spoils the whole text from what is merely dropped. A missing or bad size,
// or one malformed line anywhere, gives nullopt; a lone x or an odd flag costs only itself. A
// group opened twice is merged, so width=1 gives way to 1000 while the height from the first part
// stays. 4294968296 is 2^32 + 1000 and would pass as 1000 if it were cut to 32 bits. A number ends
// at a blank, so "+1000 px" reads as 1000 but "1000px" is refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseGeometry,
    testing::Values(
        ParseCase{"empty", "", std::nullopt},
        ParseCase{"not a key file", "width=1000\x01\x02", std::nullopt},
        ParseCase{"another window's group", "[other]\nwidth=1000\nheight=700\n", std::nullopt},
        ParseCase{"no height", "[main]\nwidth=1000\n", std::nullopt},
        ParseCase{"text for a number", "[main]\nwidth=wide\nheight=700\n", std::nullopt},
        ParseCase{"zero width", "[main]\nwidth=0\nheight=700\n", std::nullopt},
        ParseCase{"negative height", "[main]\nwidth=1000\nheight=-5\n", std::nullopt},
        ParseCase{"x without y", "[main]\nwidth=1000\nheight=700\nx=10\n", k1000x700},
        ParseCase{"odd maximised flag", "[main]\nwidth=1000\nheight=700\nmaximized=perhaps\n",
                  k1000x700},
        ParseCase{"all of it", "[main]\nwidth=1000\nheight=700\nx=-20\ny=35\nmaximized=true\n",
                  WindowGeometry{
                      .width = 1000, .height = 700, .position = Point{-20, 35}, .maximized = true}},
        ParseCase{"Windows line ends", "[main]\r\nwidth=1000\r\nheight=700\r\nmaximized=1\r\n",
                  WindowGeometry{.width = 1000, .height = 700, .maximized = true}},
        ParseCase{"comments, blanks and other groups",
                  "# окно\n\n[other]\nwidth=5\n  [main]  \n\t# размер\n  width = 1000\n"
                  "height=\t700  \n[last]\nheight=1\n",
                  k1000x700},
        ParseCase{"a later value wins", "[main]\nwidth=1\nheight=700\n[x]\n[main]\nwidth=1000\n",
                  k1000x700},
        ParseCase{"translated keys are other keys", "[main]\nwidth=1000\nwidth[ru]=5\nheight=700\n",
                  k1000x700},
        ParseCase{"signs and what follows a blank", "[main]\nwidth=+1000 px\nheight=700\n",
                  k1000x700},
        ParseCase{"a unit stuck to the number", "[main]\nwidth=1000px\nheight=700\n", std::nullopt},
        ParseCase{"beyond an int", "[main]\nwidth=4294968296\nheight=700\n", std::nullopt},
        ParseCase{"a line of no kind", "[main]\nwidth=1000\nheight=700\ngarbage\n", std::nullopt},
        ParseCase{"a key before any group", "width=1\n[main]\nwidth=1000\nheight=700\n",
                  std::nullopt},
        ParseCase{"an empty key", "[main]\nwidth=1000\nheight=700\n=5\n", std::nullopt},
        ParseCase{"a broken group line", "[main\nwidth=1000\nheight=700\n", std::nullopt},
        ParseCase{"a bracket in a key", "[main]\nwidth=1000\nheight=700\na]b=1\n", std::nullopt},
        ParseCase{"cut short", "[main]\nwidth=", std::nullopt}));

#ifndef _WIN32
// GLib's key file, which the Linux client used to read and write window.ini with: the file a user
// already has must keep its place, and GLib must read what is written now.
std::optional<WindowGeometry> glib_parse(const std::string& label, const std::string& text) {
    GKeyFile* file = g_key_file_new();
    std::optional<WindowGeometry> out;
    // One malformed line makes the load fail as a whole, which leaves the result at nullopt. The
    // reason is not needed, hence the null error argument.
    if (g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
        // Each read gets its own error, starting at null as GLib requires. The returned number
        // can't signal failure, because 0 is also what a stored 0 gives.
        GError* width_error = nullptr;
        GError* height_error = nullptr;
        const int width = g_key_file_get_integer(file, label.c_str(), "width", &width_error);
        const int height = g_key_file_get_integer(file, label.c_str(), "height", &height_error);
        if (!width_error && !height_error && width > 0 && height > 0) {
            out = WindowGeometry{.width = width, .height = height};
            GError* x_error = nullptr;
            GError* y_error = nullptr;
            const int x = g_key_file_get_integer(file, label.c_str(), "x", &x_error);
            const int y = g_key_file_get_integer(file, label.c_str(), "y", &y_error);
            // Both coordinates must have been read: with x=10 and no y, y_error is set and the
            // position stays empty.
            if (!x_error && !y_error) out->position = Point{x, y};
            g_clear_error(&x_error);
            g_clear_error(&y_error);
            // A missing or unreadable flag comes back as false, so "perhaps" means not maximised
            // and no error has to be looked at.
            out->maximized = g_key_file_get_boolean(file, label.c_str(), "maximized", nullptr);
        }
        g_clear_error(&width_error);
        g_clear_error(&height_error);
    }
    g_key_file_free(file);
    return out;
}

// Compares the two readers directly. Together with ReadsOnlyAWholeSize this also proves the
// table's expected values against GLib.
TEST_P(ParseGeometry, ReadsAsGLibDoes) {
    EXPECT_EQ(parse_geometry("main", GetParam().text), glib_parse("main", GetParam().text));
}

TEST(WindowGeometry, TextIsWhatGLibWrote) {
    for (const WindowGeometry& geometry :
         {WindowGeometry{.width = 1000, .height = 700, .position = Point{-20, 35}},
          WindowGeometry{.width = 1300, .height = 900, .maximized = true}}) {
        // GLib writes keys in the order they were set, so the order of these calls is part of the
        // expected text: width, height, x, y, maximized.
        GKeyFile* file = g_key_file_new();
        g_key_file_set_integer(file, "main", "width", geometry.width);
        g_key_file_set_integer(file, "main", "height", geometry.height);
        // Without a position the two keys are left out altogether, not written as 0.
        if (geometry.position) {
            g_key_file_set_integer(file, "main", "x", geometry.position->x);
            g_key_file_set_integer(file, "main", "y", geometry.position->y);
        }
        g_key_file_set_boolean(file, "main", "maximized", geometry.maximized);
        // The returned text is a separate allocation, so it is released with g_free apart from the
        // key file.
        gchar* text = g_key_file_to_data(file, nullptr, nullptr);
        EXPECT_EQ(geometry_text("main", geometry), text);
        EXPECT_EQ(glib_parse("main", geometry_text("main", geometry)), geometry);
        g_free(text);
        g_key_file_free(file);
    }
}
#endif

// A stored value of nullopt stands for nothing saved yet. An expected value without a position
// means the stored place was given up.
struct PlacementCase {
    const char* name;
    std::optional<WindowGeometry> stored;
    std::vector<Rect> monitors;
    WindowGeometry expected;
};

void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, KeepsTheWindowUsable) {
    EXPECT_EQ(placement(GetParam().stored, kLimits, GetParam().monitors), GetParam().expected);
}

// Size and place are judged separately. A size is cut to the monitor and then raised to the
// minimum, so on 800x500 a 1000x700 window becomes 900x600, larger than the screen. At x = 1900 on
// a 1920 wide monitor only 20 pixels would show, so the position goes but the size stays; x = 2000
// is kept once a second monitor covers 1920 to 3200. Losing the position does not clear the
// maximised flag, and with no monitors nothing is cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    testing::Values(
        PlacementCase{"first start", std::nullopt, kOneMonitor, {.width = 1200, .height = 800}},
        PlacementCase{"stored as it was",
                      WindowGeometry{.width = 1000, .height = 700, .position = Point{40, 30}},
                      kOneMonitor,
                      {.width = 1000, .height = 700, .position = Point{40, 30}}},
        PlacementCase{"below the minimum",
                      WindowGeometry{.width = 300, .height = 200},
                      kOneMonitor,
                      {.width = 900, .height = 600}},
        PlacementCase{"larger than the monitor",
                      WindowGeometry{.width = 3000, .height = 2000},
                      {{0, 0, 1366, 740}},
                      {.width = 1366, .height = 740}},
        PlacementCase{"monitor smaller than the minimum",
                      WindowGeometry{.width = 1000, .height = 700},
                      {{0, 0, 800, 500}},
                      {.width = 900, .height = 600}},
        PlacementCase{"on a monitor that is gone",
                      WindowGeometry{.width = 1000, .height = 700, .position = Point{2500, 100}},
                      kOneMonitor,
                      {.width = 1000, .height = 700}},
        PlacementCase{"only a sliver left on screen",
                      WindowGeometry{.width = 1000, .height = 700, .position = Point{1900, 100}},
                      kOneMonitor,
                      {.width = 1000, .height = 700}},
        PlacementCase{"on the second monitor",
                      WindowGeometry{.width = 1000, .height = 700, .position = Point{2000, 50}},
                      {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}},
                      {.width = 1000, .height = 700, .position = Point{2000, 50}}},
        PlacementCase{
            "maximised, position off screen",
            WindowGeometry{
                .width = 1000, .height = 700, .position = Point{-5000, -5000}, .maximized = true},
            kOneMonitor,
            {.width = 1000, .height = 700, .maximized = true}},
        PlacementCase{"no monitor known",
                      WindowGeometry{.width = 1000, .height = 700},
                      {},
                      {.width = 1000, .height = 700}}));

// A folder path for one test, removed with its contents at the end. The name mixes Cyrillic,
// blanks, quotes and key file characters, so path handling is tried on more than plain ASCII.
class Scratch {
  public:
    Scratch() {
        // Only the path is made here, not the folder, so a test can check that saving creates it.
        // The random number keeps parallel runs apart.
        root_ = std::filesystem::temp_directory_path() /
                api::path_from_utf8("tvrl-окно 'TVRL'; #1 [main]-" +
                                    std::to_string(std::random_device{}()));
    }
    ~Scratch() {
        std::error_code ignored;
        // The error_code form reports a failure instead of throwing, since an exception leaving a
        // destructor would end the test program. A folder that was never created is no error.
        std::filesystem::remove_all(root_, ignored);
    }
    // A copy would delete the same folder a second time, possibly while the other object still
    // uses it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::filesystem::path& root() const { return root_; }

  private:
    std::filesystem::path root_;
};

std::string read(const std::filesystem::path& file) {
    std::ostringstream text;
    // Binary mode keeps line ends as they are on disk, so the comparison is byte for byte. A file
    // that can't be opened gives an empty string.
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
}

// What a window closed maximised or after a move keeps: its last size and place as a normal
// window, never the screen's size it had while maximised.
TEST(WindowGeometry, TrackerKeepsTheNormalWindowThroughMaximisingAndUnknownPositions) {
    GeometryTracker tracker(WindowGeometry{1200, 800, Point{10, 20}, false});
    tracker.resized(1300, 850, Point{30, 40}, false);
    tracker.maximized(true);
    // Reported as maximised, so the 1920x1040 size and the {0, 0} place must not replace 1300x850
    // at {30, 40}.
    tracker.resized(1920, 1040, Point{0, 0}, true);
    EXPECT_EQ(tracker.geometry(), (WindowGeometry{1300, 850, Point{30, 40}, true}));
    // Restored: its configure event may still report the maximised size before the state changes.
    tracker.resized(1920, 1040, Point{0, 0}, false);
    // Comes after the stale report on purpose: until this call the tracker still counts as
    // maximised, and that is what makes it ignore a resize that itself says false.
    tracker.maximized(false);
    tracker.resized(1300, 850, std::nullopt, false);  // Wayland: the position is not told
    EXPECT_EQ(tracker.geometry(), (WindowGeometry{1300, 850, Point{30, 40}, false}));
}

TEST(WindowGeometry, FileSurvivesARestartAndAFaultyFileFallsBack) {
    const Scratch scratch;
    const auto path = scratch.root() / api::path_from_utf8("вложенная папка") / "window.ini";
    const auto file = api::utf8_of(path);
    const WindowGeometry geometry{.width = 1111, .height = 777, .position = Point{5, 6}};

    // Neither the file nor its folders exist yet, and that must read as nothing stored, not as an
    // error.
    EXPECT_EQ(load_geometry(file, "main"), std::nullopt);
    // Has to create both missing levels, the scratch root and the folder inside it.
    save_geometry(file, "main", geometry);
    EXPECT_EQ(load_geometry(file, "main"), geometry);
#ifndef _WIN32
    // An exact comparison with mode 0700, so any right for group or others fails the test.
    EXPECT_EQ(std::filesystem::status(path.parent_path()).permissions(),
              std::filesystem::perms::owner_all)
        << "a settings folder made here is the user's alone";
#endif
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load that follows.
    std::ofstream(path, std::ios::binary) << "[main]\nwidth=";
    EXPECT_EQ(load_geometry(file, "main"), std::nullopt);
    // The start is a valid 1000x700 and the tail is one long comment line, so only the size, just
    // over 102400 bytes, can be the reason for refusing it.
    std::ofstream(path, std::ios::binary) << "[main]\nwidth=1000\nheight=700\n"
                                          << std::string(100 * 1024, '#');
    EXPECT_EQ(load_geometry(file, "main"), std::nullopt) << "no window.ini is this large";
}

TEST(WindowGeometry, ASaveReplacesTheFileWholeAndLeavesNothingBeside) {
    const Scratch scratch;
    const auto path = scratch.root() / "window.ini";
    const auto file = api::utf8_of(path);
    std::filesystem::create_directories(scratch.root());
    // The old text is longer than the new one: writing over it in place without truncating would
    // leave part of the x run behind.
    std::ofstream(path, std::ios::binary)
        << "[main]\nwidth=3000\nheight=2000\n# " << std::string(500, 'x') << '\n';
    const WindowGeometry geometry{.width = 1000, .height = 700, .maximized = true};
    save_geometry(file, "main", geometry);
    EXPECT_EQ(read(path), geometry_text("main", geometry));
    // Saves over a file that save_geometry itself wrote, and turns the maximised flag back off.
    save_geometry(file, "main", {.width = 1200, .height = 800});
    EXPECT_EQ(load_geometry(file, "main"), (WindowGeometry{.width = 1200, .height = 800}));
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.root()))
        left.push_back(entry.path().filename());
    // The exact list also catches a temporary or backup file left next to the saved one.
    EXPECT_EQ(left, std::vector<std::filesystem::path>{"window.ini"});
}

TEST(WindowGeometry, LivesInTheUsersSettingsFolder) {
#ifdef _WIN32
    // The roaming application data folder, which Windows also names in %APPDATA%.
    wchar_t folder[MAX_PATH];
    // Returns 0 when the variable is not set, and the needed size when the buffer is too small, so
    // both bounds must hold before the folder text is used.
    const DWORD length = GetEnvironmentVariableW(L"APPDATA", folder, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, DWORD{MAX_PATH});
    const std::filesystem::path expected =
        std::filesystem::path(folder) / "ru.tavrel.desktop" / "window.ini";
#else
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An XDG_CONFIG_HOME that is set but empty counts as unset and falls back to .config under
    // HOME.
    const std::filesystem::path expected =
        (config && *config ? std::filesystem::path(config)
                           : std::filesystem::path(std::getenv("HOME")) / ".config") /
        "ru.tavrel.desktop" / "window.ini";
#endif
    // geometry_file gives UTF-8, so it is converted before comparing; paths are compared because
    // their text may differ in separators.
    EXPECT_EQ(api::path_from_utf8(geometry_file("ru.tavrel.desktop")), expected);
}

}  // namespace
}  // namespace tvrl::desktop
