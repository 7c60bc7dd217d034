#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/window_geometry.hpp"

namespace tvrl::desktop {
namespace {

const WindowLimits kLimits{
    .default_width = 1200, .default_height = 800, .min_width = 900, .min_height = 600};
const std::vector<Rect> kOneMonitor{{0, 0, 1920, 1080}};

TEST(WindowGeometry, TextRoundTripsWithAndWithoutPosition) {
    for (const WindowGeometry& geometry :
         {WindowGeometry{.width = 1000, .height = 700, .position = Point{-20, 35}},
          WindowGeometry{.width = 1300, .height = 900, .maximized = true}}) {
        EXPECT_EQ(parse_geometry("main", geometry_text("main", geometry)), geometry);
    }
}

struct ParseCase {
    const char* name;
    const char* text;
    std::optional<WindowGeometry> expected;
};

void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.name;
}

class ParseGeometry : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseGeometry, ReadsOnlyAWholeSize) {
    EXPECT_EQ(parse_geometry("main", GetParam().text), GetParam().expected);
}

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
        ParseCase{"x without y", "[main]\nwidth=1000\nheight=700\nx=10\n",
                  WindowGeometry{.width = 1000, .height = 700}},
        ParseCase{"odd maximised flag", "[main]\nwidth=1000\nheight=700\nmaximized=perhaps\n",
                  WindowGeometry{.width = 1000, .height = 700}}));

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

TEST(WindowGeometry, FileSurvivesARestartAndAFaultyFileFallsBack) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("tvrl-geometry-" + std::to_string(::getpid()));
    const auto file = (folder / "nested" / "window.ini").string();
    const WindowGeometry geometry{.width = 1111, .height = 777, .position = Point{5, 6}};

    EXPECT_EQ(load_geometry(file, "main"), std::nullopt);
    save_geometry(file, "main", geometry);
    EXPECT_EQ(load_geometry(file, "main"), geometry);
    std::ofstream(file) << "[main]\nwidth=";
    EXPECT_EQ(load_geometry(file, "main"), std::nullopt);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tvrl::desktop
