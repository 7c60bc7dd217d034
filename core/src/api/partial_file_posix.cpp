/*
 * Writes a download into a hidden temporary file in the target's directory and renames it over the
 * target once its data is on the disk. The path runs from beside through any number of writes to
 * one commit, and the destructor unlinks the temporary file unless the commit succeeded.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "api/partial_file.hpp"

namespace tvrl::api {
namespace {

ApiError save_error(int error) {
    return ApiError::message("сохранение файла: " + std::system_category().message(error));
}

// The permissions a newly created file gets under the process's umask (read without changing
// it, which other threads could observe).
mode_t new_file_mode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            // The mask is octal text: "0022" gives 0666 & ~0022 = 0644.
            return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 0644;
}

}  // namespace

Result<std::unique_ptr<PartialFile>> PartialFile::beside(const std::filesystem::path& target) {
    std::string pattern =
        (target.parent_path() / ("." + target.filename().string() + ".part-XXXXXX")).string();
    // mkstemp fills in the X's in place, so pattern then holds the real name.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return save_error(errno);
    // Readable like any other saved file, not just by its owner as mkstemp makes it.
    (void)::fchmod(fd, new_file_mode());
    return std::unique_ptr<PartialFile>(new PartialFile(fd, pattern, target));
}

void PartialFile::close() {
    if (open_) ::close(static_cast<int>(file_));
    open_ = false;
}

PartialFile::~PartialFile() {
    close();
    if (!committed_) ::unlink(path_.c_str());
}

bool PartialFile::write(std::string_view bytes) {
    // A write may take only part of the bytes, so the rest is offered again.
    while (!bytes.empty()) {
        const ssize_t written = ::write(static_cast<int>(file_), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A zero return sets no errno, so a full disk is reported.
            error_ = save_error(written < 0 ? errno : ENOSPC);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

Status PartialFile::commit() {
    if (::fsync(static_cast<int>(file_)) != 0) return save_error(errno);
    // Cleared before closing, so that the destructor cannot close the descriptor again if close
    // fails; the number may already belong to another file.
    open_ = false;
    if (::close(static_cast<int>(file_)) != 0) return save_error(errno);
    if (::rename(path_.c_str(), target_.c_str()) != 0) return save_error(errno);
    committed_ = true;
    return ok();
}

}  // namespace tvrl::api
