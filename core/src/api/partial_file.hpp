#pragma once
// A download in progress: a new file beside the target, moved over it only when complete, so a
// failed download leaves the old file as it was and a link at the target is replaced rather than
// followed. Removed unless committed. partial_file_posix.cpp and partial_file_win32.cpp.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "api/result.hpp"

namespace tvrl::api {

class PartialFile {
  public:
    // Fails with "сохранение файла: " and the system's reason.
    static Result<std::unique_ptr<PartialFile>> beside(const std::filesystem::path& target);
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile();

    bool write(std::string_view bytes);
    // The write failure that stopped the transfer, if one did.
    const std::optional<ApiError>& error() const { return error_; }
    // Flushes the file to the disk and moves it over the target.
    Status commit();

  private:
    // The open file: a descriptor, or a Windows HANDLE.
    using Native = std::intptr_t;
    PartialFile(Native file, std::filesystem::path path, std::filesystem::path target)
        : file_(file), path_(std::move(path)), target_(std::move(target)) {}
    void close();

    Native file_;
    bool open_ = true;
    std::filesystem::path path_;
    std::filesystem::path target_;
    std::optional<ApiError> error_;
    bool committed_ = false;
};

}  // namespace tvrl::api
