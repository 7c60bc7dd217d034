/*
 * Opens a file through POSIX calls, checks it through its descriptor and reads it by offset. open
 * hands the descriptor to an UploadFile before judging the fstat result, so a refusal after that
 * point closes it through the destructor. read_at works within the size recorded then and keeps no
 * position between calls.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "api/upload_file.hpp"

namespace tvrl::api {
namespace {

ApiError file_error(int error) {
    return ApiError::message("файл: " + std::system_category().message(error));
}

}  // namespace

Result<std::shared_ptr<const UploadFile>> UploadFile::open(const std::filesystem::path& path,
                                                           std::uint64_t max_bytes) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; a regular file reads the
    // same either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return file_error(errno);
    struct stat info {};
    // errno is saved at once, because the allocation below may change it.
    const int stat_error = ::fstat(fd, &info) != 0 ? errno : 0;
    // Owns the descriptor from here on, whatever the checks say.
    std::shared_ptr<const UploadFile> file(
        new UploadFile(fd, static_cast<std::uint64_t>(info.st_size)));
    if (stat_error != 0) return file_error(stat_error);
    if (!S_ISREG(info.st_mode)) return ApiError::message(not_regular_text());
    if (file->size() > max_bytes) return ApiError::message(too_large_text(max_bytes));
    return file;
}

UploadFile::~UploadFile() {
    ::close(static_cast<int>(file_));
}

Result<std::size_t> UploadFile::read_at(std::uint64_t offset, char* data,
                                        std::size_t length) const {
    if (offset >= size_) return std::size_t{0};
    // With size 10 and offset 8, a request for 4096 bytes becomes 2.
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
    for (;;) {
        const ssize_t count =
            ::pread(static_cast<int>(file_), data, length, static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return file_error(errno);
        // The offset lies below size_, so reading nothing for a non-zero length means the file now
        // ends earlier.
        if (count == 0) return ApiError::message(shrank_text());
        return static_cast<std::size_t>(count);
    }
}

}  // namespace tvrl::api
