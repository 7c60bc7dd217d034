#include "host/window_geometry.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <string_view>
#include <vector>

#include "api/utf16.hpp"
#include "host/system_paths.hpp"

namespace tvrl::desktop {

namespace {

// A window counts as reachable when this much of it lies on a monitor: enough to grab its title
// bar and move it back.
constexpr int kVisibleWidth = 100;
constexpr int kVisibleHeight = 40;

// A stored file larger than this is not one the program wrote.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// The key file format the Linux client has always written (GLib's): "[group]" lines, "key=value"
// lines, "#" comments and blank lines; a line of any other kind, or a key before the first group,
// makes the whole text unreadable. Lines end in "\n" or "\r\n"; a key loses the blanks around
// it, a value those before it; a later value of a key replaces an earlier one.
using Group = std::map<std::string, std::string, std::less<>>;

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view without_leading_blanks(std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    return text;
}

// "[name]", blanks and tabs allowed after it; the name has no brackets nor control characters.
std::optional<std::string_view> group_line(std::string_view line) {
    if (line.empty() || line.front() != '[') return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    for (char c : line.substr(close + 1)) {
        if (c != ' ' && c != '\t') return std::nullopt;
    }
    return line.substr(1, close - 1);
}

bool valid_group_name(std::string_view name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        return c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
}

// The key of "key=value": no blank at either end, no "[" or "]" but a locale suffix
// ("name[ru]"), which makes it another key.
bool valid_key(std::string_view key) {
    const auto bracket = key.find_first_of("[]");
    const auto name = key.substr(0, bracket);
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
    if (bracket == std::string_view::npos) return true;
    if (key[bracket] != '[' || key.back() != ']') return false;
    const auto locale = key.substr(bracket + 1, key.size() - bracket - 2);
    return std::all_of(locale.begin(), locale.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
               c == '@' || static_cast<unsigned char>(c) >= 0x80;
    });
}

// The named group's keys, or nothing when the text is not a key file at all.
std::optional<Group> read_group(std::string_view text, std::string_view wanted) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    Group found;
    bool in_any_group = false;
    bool in_wanted = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = without_leading_blanks(line);
        if (line.empty() || line.front() == '#') continue;
        if (const auto name = group_line(line)) {
            if (!valid_group_name(*name)) return std::nullopt;
            in_any_group = true;
            in_wanted = *name == wanted;
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0 || !in_any_group) return std::nullopt;
        auto key = line.substr(0, equals);
        while (!key.empty() && blank(key.back())) key.remove_suffix(1);
        if (!valid_key(key)) return std::nullopt;
        if (in_wanted)
            found.insert_or_assign(std::string(key),
                                   std::string(without_leading_blanks(line.substr(equals + 1))));
    }
    return found;
}

// A whole number in range, perhaps signed, perhaps followed by blanks and anything after them.
std::optional<int> read_int(const Group& group, std::string_view key) {
    const auto entry = group.find(key);
    if (entry == group.end()) return std::nullopt;
    std::string_view text = entry->second;
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long long value = 0;
    std::size_t digits = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        value = value * 10 + (text[digits] - '0');
        if (value > 1LL << 32) return std::nullopt;
    }
    if (digits == 0 || (digits < text.size() && !blank(text[digits]))) return std::nullopt;
    if (negative) value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// "true" or "1", "false" or "0", blanks after allowed; anything else is no answer.
std::optional<bool> read_flag(const Group& group, std::string_view key) {
    const auto entry = group.find(key);
    if (entry == group.end()) return std::nullopt;
    std::string_view text = entry->second;
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    return std::nullopt;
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
    std::string text = "[" + label + "]\n";
    text += "width=" + std::to_string(geometry.width) + "\n";
    text += "height=" + std::to_string(geometry.height) + "\n";
    if (geometry.position) {
        text += "x=" + std::to_string(geometry.position->x) + "\n";
        text += "y=" + std::to_string(geometry.position->y) + "\n";
    }
    text += std::string("maximized=") + (geometry.maximized ? "true" : "false") + "\n";
    return text;
}

std::optional<WindowGeometry> parse_geometry(const std::string& label, const std::string& text) {
    const auto group = read_group(text, label);
    if (!group) return std::nullopt;
    const auto width = read_int(*group, "width");
    const auto height = read_int(*group, "height");
    if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    WindowGeometry geometry{.width = *width, .height = *height};
    const auto x = read_int(*group, "x");
    const auto y = read_int(*group, "y");
    if (x && y) geometry.position = Point{*x, *y};
    geometry.maximized = read_flag(*group, "maximized").value_or(false);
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
    const auto folder = system_paths::user_config_folder();
    if (folder.empty()) return {};
    return api::utf8_of(folder / api::path_from_utf8(app_id) / "window.ini");
}

std::optional<WindowGeometry> load_geometry(const std::string& file, const std::string& label) {
    std::ifstream in(api::path_from_utf8(file), std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad() || static_cast<std::size_t>(in.gcount()) > kMaxFileBytes) return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    return parse_geometry(label, text);
}

void save_geometry(const std::string& file, const std::string& label,
                   const WindowGeometry& geometry) {
    namespace fs = std::filesystem;
    const fs::path target = api::path_from_utf8(file);
    std::error_code error;
    // Folders made here hold the user's settings: theirs alone.
    std::vector<fs::path> missing;
    for (fs::path folder = target.parent_path(); !folder.empty() && !fs::exists(folder, error);
         folder = folder.parent_path()) {
        missing.push_back(folder);
        if (folder == folder.parent_path()) break;
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (fs::create_directory(*folder, error))
            fs::permissions(*folder, fs::perms::owner_all, error);
        else if (!fs::is_directory(*folder, error))
            return;
    }
    // Written beside the file and moved over it: a reader, or the next start after a crash, sees
    // the old geometry or the new one, never half a file. The name is the writer's own, so two
    // windows closing at once never write into one temporary file.
    fs::path temporary = target;
    temporary += ".tmp" + std::to_string(std::random_device{}());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << geometry_text(label, geometry);
        out.close();
        if (out && system_paths::replace_file(temporary, target)) return;
    }
    fs::remove(temporary, error);
}

void GeometryTracker::resized(int width, int height, std::optional<Point> position,
                              bool maximized_now) {
    if (geometry_.maximized || maximized_now) return;
    geometry_.width = width;
    geometry_.height = height;
    if (position) geometry_.position = position;
}

}  // namespace tvrl::desktop
