#include "host/window_geometry.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "api/glib_ptr.hpp"

namespace tvrl::desktop {

namespace {

// A window counts as reachable when this much of it lies on a monitor: enough to grab its title
// bar and move it back.
constexpr int kVisibleWidth = 100;
constexpr int kVisibleHeight = 40;

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;

std::optional<int> read_int(GKeyFile* file, const char* group, const char* key) {
    GError* raw = nullptr;
    const int value = g_key_file_get_integer(file, group, key, &raw);
    const GErrorPtr error(raw);
    if (error) return std::nullopt;
    return value;
}

int overlap(int start_a, int length_a, int start_b, int length_b) {
    const long long end = std::min<long long>(static_cast<long long>(start_a) + length_a,
                                              static_cast<long long>(start_b) + length_b);
    return static_cast<int>(std::max<long long>(0, end - std::max(start_a, start_b)));
}

bool reachable(const Rect& window, std::span<const Rect> monitors) {
    return std::any_of(monitors.begin(), monitors.end(), [&](const Rect& monitor) {
        return overlap(window.x, window.width, monitor.x, monitor.width) >=
                   std::min(kVisibleWidth, window.width) &&
               overlap(window.y, window.height, monitor.y, monitor.height) >=
                   std::min(kVisibleHeight, window.height);
    });
}

}  // namespace

std::string geometry_text(const std::string& label, const WindowGeometry& geometry) {
    const KeyFilePtr file(g_key_file_new());
    const char* group = label.c_str();
    g_key_file_set_integer(file.get(), group, "width", geometry.width);
    g_key_file_set_integer(file.get(), group, "height", geometry.height);
    if (geometry.position) {
        g_key_file_set_integer(file.get(), group, "x", geometry.position->x);
        g_key_file_set_integer(file.get(), group, "y", geometry.position->y);
    }
    g_key_file_set_boolean(file.get(), group, "maximized", geometry.maximized);
    const GCharPtr text(g_key_file_to_data(file.get(), nullptr, nullptr));
    return text.get();
}

std::optional<WindowGeometry> parse_geometry(const std::string& label, const std::string& text) {
    const KeyFilePtr file(g_key_file_new());
    GError* raw = nullptr;
    g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, &raw);
    if (const GErrorPtr error(raw); error) return std::nullopt;
    const char* group = label.c_str();
    const auto width = read_int(file.get(), group, "width");
    const auto height = read_int(file.get(), group, "height");
    if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    WindowGeometry geometry{.width = *width, .height = *height};
    const auto x = read_int(file.get(), group, "x");
    const auto y = read_int(file.get(), group, "y");
    if (x && y) geometry.position = Point{*x, *y};
    GError* flag_error = nullptr;
    geometry.maximized = g_key_file_get_boolean(file.get(), group, "maximized", &flag_error);
    const GErrorPtr ignored(flag_error);  // a missing or odd flag means "not maximised"
    return geometry;
}

WindowGeometry placement(const std::optional<WindowGeometry>& stored, const WindowLimits& limits,
                         std::span<const Rect> monitors) {
    WindowGeometry result = stored.value_or(
        WindowGeometry{.width = limits.default_width, .height = limits.default_height});
    int max_width = 0;
    int max_height = 0;
    for (const Rect& monitor : monitors) {
        max_width = std::max(max_width, monitor.width);
        max_height = std::max(max_height, monitor.height);
    }
    if (max_width > 0) result.width = std::min(result.width, max_width);
    if (max_height > 0) result.height = std::min(result.height, max_height);
    result.width = std::max(result.width, limits.min_width);
    result.height = std::max(result.height, limits.min_height);
    if (result.position &&
        !reachable({result.position->x, result.position->y, result.width, result.height},
                   monitors)) {
        result.position.reset();
    }
    return result;
}

std::string geometry_file(const std::string& app_id) {
    const GCharPtr path(
        g_build_filename(g_get_user_config_dir(), app_id.c_str(), "window.ini", nullptr));
    return path.get();
}

std::optional<WindowGeometry> load_geometry(const std::string& file, const std::string& label) {
    gchar* raw_text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(file.c_str(), &raw_text, &length, nullptr)) return std::nullopt;
    const GCharPtr text(raw_text);
    return parse_geometry(label, std::string(text.get(), length));
}

void save_geometry(const std::string& file, const std::string& label,
                   const WindowGeometry& geometry) {
    const GCharPtr folder(g_path_get_dirname(file.c_str()));
    if (g_mkdir_with_parents(folder.get(), 0700) != 0) return;
    const std::string text = geometry_text(label, geometry);
    GError* raw = nullptr;
    g_file_set_contents(file.c_str(), text.data(), static_cast<gssize>(text.size()), &raw);
    const GErrorPtr ignored(raw);
}

}  // namespace tvrl::desktop
