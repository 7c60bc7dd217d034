#pragma once
// The main window's size, position and maximised state, kept between runs in the user's config
// folder. GTK-free: the shell measures the monitors and applies the placement.

#include <optional>
#include <span>
#include <string>

namespace tvrl::desktop {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// What the window looked like when it was last closed: the size and position it has when not
// maximised (Wayland does not tell clients their position), and whether it was maximised.
struct WindowGeometry {
    int width = 0;
    int height = 0;
    std::optional<Point> position{};
    bool maximized = false;
    bool operator==(const WindowGeometry&) const = default;
};

struct WindowLimits {
    int default_width = 0;
    int default_height = 0;
    int min_width = 0;
    int min_height = 0;
};

// The stored text of one window's geometry (a key file group named after the window's label, as
// GLib writes and reads it, so a file any version of the client wrote keeps its place), and
// back. An unreadable text, a missing group or a missing size gives nothing.
std::string geometry_text(const std::string& label, const WindowGeometry& geometry);
std::optional<WindowGeometry> parse_geometry(const std::string& label, const std::string& text);

// Where to open the window: the stored geometry when there is one, else the default size. The
// size stays within the minimum and within the largest monitor's work area (never below the
// minimum); a position is kept only when a usable piece of the window would be on a monitor,
// since monitors change between runs.
WindowGeometry placement(const std::optional<WindowGeometry>& stored, const WindowLimits& limits,
                         std::span<const Rect> monitors);

// Follows the window as the toolkit reports it and keeps what is saved when it closes: the size
// and position of its last moment neither maximised nor minimised (a maximised window's size is
// the screen's, and restoring it brings that size back), and whether it is maximised now.
class GeometryTracker {
  public:
    GeometryTracker() = default;
    explicit GeometryTracker(const WindowGeometry& placed) : geometry_(placed) {}

    // The window's size and position changed; `position` is nothing where the system does not
    // tell it (Wayland): the last one known is kept.
    void resized(int width, int height, std::optional<Point> position, bool maximized_now);
    void maximized(bool now) { geometry_.maximized = now; }
    const WindowGeometry& geometry() const { return geometry_; }

  private:
    WindowGeometry geometry_;
};

// <the user's settings folder>/<app_id>/window.ini ($XDG_CONFIG_HOME or ~/.config on Linux,
// %APPDATA% on Windows; empty when the system names no such folder), and reading and writing it;
// file names are UTF-8. Writing replaces the file whole (a crash never leaves half a file);
// failures are ignored, the next start falls back to the default size, as it does for a damaged
// file.
std::string geometry_file(const std::string& app_id);
std::optional<WindowGeometry> load_geometry(const std::string& file, const std::string& label);
void save_geometry(const std::string& file, const std::string& label,
                   const WindowGeometry& geometry);

}  // namespace tvrl::desktop
