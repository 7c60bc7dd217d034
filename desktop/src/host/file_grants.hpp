#pragma once
// The local files the page may touch. Every file path in the interface comes from a native
// dialog or a drop of files on the window, so only those paths are granted: a path the open
// dialog returned, or a file dropped, during this run may be read (and uploaded); a path the save
// dialog returned may be written once (a download); a file a download wrote may be opened with
// the system's handler. A page that names any other path, say
// an injected script after ~/.ssh or ~/.config/autostart, is refused. Paths are compared as the
// system reads them (host/system_paths): on Windows "c:/users/анна/отчёт.pdf" and
// "C:\Users\Анна\Отчёт.pdf" are one file, so they are one grant.

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "host/reply.hpp"
#include "host/system_paths.hpp"

namespace tvrl::desktop {

class FileGrants {
  public:
    // What a dialog returned: a path, an array of paths (UTF-8), or null (cancelled).
    void chosen_to_read(const Json& answer);
    void chosen_to_write(const Json& answer);

    bool may_read(const std::filesystem::path& path) const;
    // The path as the check read it, when granted: that is the one to open, never the page's
    // spelling rewritten another way, so what is checked is what is read.
    std::optional<std::filesystem::path> granted_read(const std::filesystem::path& path) const;
    // Spends the grant: the next download to the same path needs the save dialog again. The
    // path as the check read it, when granted.
    std::optional<std::filesystem::path> take_write(const std::filesystem::path& path);

    void written(const std::filesystem::path& path);
    // The file as resolved (links and "..") when a download of this run wrote it; that resolved
    // path is the one to open, so what is checked is what is launched.
    std::optional<std::filesystem::path> openable(const std::filesystem::path& path) const;

  private:
    using Paths = std::set<std::filesystem::path, system_paths::Less>;
    mutable std::mutex mutex_;
    Paths readable_, writable_, written_;
};

}  // namespace tvrl::desktop
