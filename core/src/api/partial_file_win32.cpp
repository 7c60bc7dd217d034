/*
 * Writes a download into a newly created file in the target's directory and moves it over the
 * target at commit. The handle is kept as an integer between calls, and open_ and committed_ tell
 * the destructor what is left to close and delete. A failed commit therefore leaves the temporary
 * file for the destructor to remove.
 */
#include <windows.h>

#include <random>

#include "api/partial_file.hpp"
#include "api/utf16.hpp"

namespace tvrl::api {
namespace {

ApiError save_error(DWORD error) {
    return ApiError::message("сохранение файла: " + windows_error_text(error));
}

HANDLE handle_of(std::intptr_t file) {
    return reinterpret_cast<HANDLE>(file);
}

}  // namespace

Result<std::unique_ptr<PartialFile>> PartialFile::beside(const std::filesystem::path& target) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[16];
        // Six hex digits after ".part-" make 12 characters, which fit in 16 with the terminator.
        swprintf(suffix, 16, L".part-%06x", static_cast<unsigned>(random() & 0xFFFFFF));
        std::filesystem::path path =
            target.parent_path() / (L"." + target.filename().wstring() + suffix);
        // A new file only: an existing one, or a link planted under this name, is never opened.
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            return std::unique_ptr<PartialFile>(
                new PartialFile(reinterpret_cast<std::intptr_t>(handle), std::move(path), target));
        }
        const DWORD error = GetLastError();
        // Only a taken name is worth another try; any other error, such as a missing directory,
        // would repeat.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return save_error(error);
    }
    return save_error(ERROR_FILE_EXISTS);
}

void PartialFile::close() {
    if (open_) CloseHandle(handle_of(file_));
    open_ = false;
}

PartialFile::~PartialFile() {
    close();
    if (!committed_) DeleteFileW(path_.c_str());
}

bool PartialFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, so larger input goes in pieces of at most 1 GiB; a plain
        // cast of 4 GiB would give 0.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_of(file_), bytes.data(), piece, &written, nullptr) || written == 0) {
            error_ = save_error(GetLastError());
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

Status PartialFile::commit() {
    if (!FlushFileBuffers(handle_of(file_))) return save_error(GetLastError());
    // The file was opened with no sharing, so the move would fail while this handle is open.
    close();
    // Replaces the target itself, a link at the target included, never what a link points to.
    if (!MoveFileExW(path_.c_str(), target_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return save_error(GetLastError());
    }
    // Set only after the move, when nothing is left under path_ to delete.
    committed_ = true;
    return ok();
}

}  // namespace tvrl::api
