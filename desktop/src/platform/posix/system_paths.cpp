// Linux: names compared byte for byte; links resolved by the C++ library; the settings folder is
// GLib's (XDG_CONFIG_HOME, else ~/.config), as the GTK shell has always used.
#include "host/system_paths.hpp"

#include <glib.h>

#include <cstdio>

namespace tvrl::desktop::system_paths {

std::optional<std::filesystem::path> lexical(const std::filesystem::path& path) {
    if (path.empty() || !path.is_absolute()) return std::nullopt;
    return path.lexically_normal();
}

std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

bool Less::operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
    return a < b;
}

std::filesystem::path user_config_folder() {
    return g_get_user_config_dir();
}

bool replace_file(const std::filesystem::path& temporary, const std::filesystem::path& target) {
    return std::rename(temporary.c_str(), target.c_str()) == 0;
}

}  // namespace tvrl::desktop::system_paths
