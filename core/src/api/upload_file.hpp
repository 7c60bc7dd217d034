#pragma once
// A file chosen for upload. It is checked before anything is read (a regular file within the
// server's size limit) and then read piece by piece into the request, so a photo or a video
// never sits in memory whole, and a repeat after a renewal reads it again from the start.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "api/result.hpp"

namespace tvrl::api {

// The server takes no upload body above 25 MiB (its own refusals name it "25 МБ"); a larger file
// is refused here before a byte of it is read or sent.
inline constexpr std::uint64_t kMaxUploadBytes = std::uint64_t{25} << 20;

class UploadFile {
  public:
    // Refuses a file that cannot be opened ("файл: " and the system's reason), anything that is
    // not a regular file (a folder, a FIFO, a device: reading those may never end), and a file
    // larger than `max_bytes` (the text names the limit). Opening never waits on a FIFO.
    static Result<std::shared_ptr<const UploadFile>> open(
        const std::filesystem::path& path, std::uint64_t max_bytes = kMaxUploadBytes);
    ~UploadFile();
    UploadFile(const UploadFile&) = delete;
    UploadFile& operator=(const UploadFile&) = delete;

    // The size when the file was opened: what is sent, even if the file grows meanwhile.
    std::uint64_t size() const { return size_; }
    // Up to `length` bytes from `offset` (never past size()). A file that shrank or cannot be
    // read any more is a failure ("файл: …"), so a request never goes out cut short.
    Result<std::size_t> read_at(std::uint64_t offset, char* data, std::size_t length) const;

    // The text of a file over `max_bytes`.
    static std::string too_large_text(std::uint64_t max_bytes);

    // The refusal of anything that is not a regular file.
    static std::string not_regular_text();

    // The failure of a read that finds the file shorter than when it was opened.
    static std::string shrank_text();

  private:
    // The open file: a descriptor, or a Windows HANDLE.
    using Native = std::intptr_t;
    UploadFile(Native file, std::uint64_t size) : file_(file), size_(size) {}
    Native file_;
    std::uint64_t size_;
};

}  // namespace tvrl::api
