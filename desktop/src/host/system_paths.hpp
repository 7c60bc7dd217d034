#pragma once
// What the host needs to know about the system's file names, one small function each, written
// once per platform (platform/<name>/system_paths.cpp) so that the grant logic and the stored
// window geometry stay shared. Linux compares names byte for byte; Windows as its file system
// does: either separator, drive letters and "\\?\" or UNC forms, "." and "..", trailing dots and
// spaces, and letters in either case.

#include <filesystem>
#include <optional>

namespace tvrl::desktop::system_paths {

// The absolute path as the system would read it, "." and ".." taken out, in the one spelling two
// paths are compared in; nothing for a relative path or one the system would not read as a file
// on a drive or share (a device, a pipe, a verbatim path whose "." segments it would keep, a file's
// alternate stream).
std::optional<std::filesystem::path> lexical(const std::filesystem::path& path);

// The file the system finally opens for `path` (an absolute path): links and junctions followed,
// so a link swapped in later names another file. Where nothing can be opened, the lexical form.
std::filesystem::path resolved(const std::filesystem::path& path);

// Orders paths so that two spellings the system takes for one name are equal: byte order on
// Linux, the system's ordinal comparison ignoring case on Windows (never a locale's).
struct Less {
    bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const;
};

// The folder each user's settings belong in: $XDG_CONFIG_HOME (~/.config) on Linux, the roaming
// application data folder (%APPDATA%) on Windows. Empty when the system names none.
std::filesystem::path user_config_folder();

// Puts `temporary` in the place of `target` in one step: a reader sees the old file or the new one
// whole, never a part.
bool replace_file(const std::filesystem::path& temporary, const std::filesystem::path& target);

}  // namespace tvrl::desktop::system_paths
