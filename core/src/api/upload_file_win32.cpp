#include <windows.h>

#include <algorithm>

#include "api/upload_file.hpp"
#include "api/utf16.hpp"

namespace tvrl::api {
namespace {

ApiError file_error(DWORD error) {
    return ApiError::message("файл: " + windows_error_text(error));
}

HANDLE handle_of(std::intptr_t file) {
    return reinterpret_cast<HANDLE>(file);
}

}  // namespace

Result<std::shared_ptr<const UploadFile>> UploadFile::open(const std::filesystem::path& path,
                                                           std::uint64_t max_bytes) {
    // Backup semantics opens a folder too, so that it is refused as one rather than as a file
    // that cannot be opened. Others may go on reading, writing or renaming it meanwhile.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return file_error(GetLastError());
    // A pipe or a device (NUL, COM1) has another file type; a folder is a disk file with the
    // directory attribute.
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD type = GetFileType(handle);
    const bool known = type == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info);
    const DWORD stat_error = type == FILE_TYPE_DISK && !known ? GetLastError() : 0;
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    // Owns the handle from here on, whatever the checks say.
    std::shared_ptr<const UploadFile> file(
        new UploadFile(reinterpret_cast<std::intptr_t>(handle), size));
    if (stat_error != 0) return file_error(stat_error);
    if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return ApiError::message(not_regular_text());
    }
    if (file->size() > max_bytes) return ApiError::message(too_large_text(max_bytes));
    return file;
}

UploadFile::~UploadFile() {
    CloseHandle(handle_of(file_));
}

Result<std::size_t> UploadFile::read_at(std::uint64_t offset, char* data,
                                        std::size_t length) const {
    if (offset >= size_) return std::size_t{0};
    length = static_cast<std::size_t>(
        std::min<std::uint64_t>({length, size_ - offset, std::uint64_t{1} << 30}));
    // An explicit offset in each read: transfers may read the same file on several threads.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    if (!ReadFile(handle_of(file_), data, static_cast<DWORD>(length), &count, &at)) {
        const DWORD error = GetLastError();
        if (error != ERROR_HANDLE_EOF) return file_error(error);
    }
    if (count == 0) return ApiError::message(shrank_text());
    return static_cast<std::size_t>(count);
}

}  // namespace tvrl::api
