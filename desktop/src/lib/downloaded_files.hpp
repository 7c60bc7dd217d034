#pragma once
// The files api_download wrote during this run: the only ones the page may open with
// `plugin:opener|open_path`, so a page cannot make the system run an arbitrary local file.

#include <filesystem>
#include <mutex>
#include <set>

namespace tvrl::desktop {

class DownloadedFiles {
  public:
    void remember(const std::filesystem::path& path);
    bool contains(const std::filesystem::path& path) const;

  private:
    static std::filesystem::path normal(const std::filesystem::path& path);
    mutable std::mutex mutex_;
    std::set<std::filesystem::path> paths_;
};

}  // namespace tvrl::desktop
