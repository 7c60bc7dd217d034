#include "lib/downloaded_files.hpp"

namespace tvrl::desktop {

std::filesystem::path DownloadedFiles::normal(const std::filesystem::path& path) {
    // Symbolic links and ".." resolve to the file they name, so two spellings of one file match.
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

void DownloadedFiles::remember(const std::filesystem::path& path) {
    auto normalised = normal(path);
    const std::lock_guard lock(mutex_);
    paths_.insert(std::move(normalised));
}

bool DownloadedFiles::contains(const std::filesystem::path& path) const {
    if (path.empty() || !path.is_absolute()) return false;
    const auto normalised = normal(path);
    const std::lock_guard lock(mutex_);
    return paths_.count(normalised) != 0;
}

}  // namespace tvrl::desktop
