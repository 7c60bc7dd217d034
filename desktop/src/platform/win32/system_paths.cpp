// Windows: a path is read the way the system reads it before it opens a file (GetFullPathNameW:
// either separator, "." and "..", trailing dots and spaces), names are compared with the system's
// ordinal comparison ignoring case (CompareStringOrdinal, the file system's own rule, not a
// locale's), and the file finally opened (GetFinalPathNameByHandleW) is what links and junctions
// lead to. Settings live in the roaming application data folder.
#include "host/system_paths.hpp"

#include <windows.h>
// after windows.h, which it needs
#include <shlobj.h>

#include <string>
#include <string_view>

namespace tvrl::desktop::system_paths {

namespace {

constexpr std::wstring_view kVerbatim = L"\\\\?\\";
constexpr std::wstring_view kVerbatimShare = L"UNC\\";

bool starts_with_ignoring_case(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() &&
           CompareStringOrdinal(text.data(), static_cast<int>(prefix.size()), prefix.data(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

// "C:\…"
bool on_a_drive(std::wstring_view text) {
    return text.size() >= 3 &&
           ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z')) &&
           text[1] == L':' && text[2] == L'\\';
}

// "\\server\share…" with a server and a share that are names, not "." or "?" (the device forms).
bool on_a_share(std::wstring_view text) {
    if (text.size() < 5 || text.substr(0, 2) != L"\\\\") return false;
    const auto server_end = text.find(L'\\', 2);
    if (server_end == std::wstring_view::npos || server_end == 2) return false;
    const auto server = text.substr(2, server_end - 2);
    if (server == L"." || server == L"?") return false;
    const auto share_end = text.find(L'\\', server_end + 1);
    return (share_end == std::wstring_view::npos ? text.size() : share_end) > server_end + 1;
}

// A verbatim path names its segments as written, so "..", "." or a name ending in a dot or a
// space there is another file than the same text without the prefix would be.
bool plain_segments(std::wstring_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(L'\\', start);
        if (end == std::wstring_view::npos) end = text.size();
        const auto segment = text.substr(start, end - start);
        if (segment == L"." || segment == L".." ||
            (!segment.empty() && (segment.back() == L'.' || segment.back() == L' ')))
            return false;
        start = end + 1;
    }
    return true;
}

// "\\?\C:\…" → "C:\…", "\\?\UNC\server\share\…" → "\\server\share\…"; nothing when the rest is
// another kind of verbatim path (a volume GUID, a device).
std::optional<std::wstring> without_verbatim_prefix(std::wstring_view text) {
    auto rest = text.substr(kVerbatim.size());
    std::wstring plain;
    if (starts_with_ignoring_case(rest, kVerbatimShare)) {
        plain = L"\\\\" + std::wstring(rest.substr(kVerbatimShare.size()));
        if (!on_a_share(plain)) return std::nullopt;
    } else {
        plain = rest;
        if (!on_a_drive(plain)) return std::nullopt;
    }
    return plain;
}

std::wstring full_path(const std::wstring& path) {
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    while (size != 0) {
        std::wstring out(size, L'\0');
        const DWORD written = GetFullPathNameW(path.c_str(), size, out.data(), nullptr);
        if (written < size) {
            out.resize(written);
            return out;
        }
        size = written;  // grew meanwhile (a relative path and another thread's chdir): again
    }
    return {};
}

struct Handle {
    HANDLE raw;
    ~Handle() {
        if (raw != INVALID_HANDLE_VALUE) CloseHandle(raw);
    }
};

}  // namespace

std::optional<std::filesystem::path> lexical(const std::filesystem::path& path) {
    std::wstring text = path.native();
    if (text.empty() || text.find(L'\0') != std::wstring::npos) return std::nullopt;
    for (auto& c : text) {
        if (c == L'/') c = L'\\';
    }
    if (text.starts_with(kVerbatim)) {
        auto plain = without_verbatim_prefix(text);
        if (!plain || !plain_segments(*plain)) return std::nullopt;
        text = std::move(*plain);
    }
    // Only a drive's or a share's absolute path: anything else would be read against the current
    // folder or drive, or is a device ("\\.\…", "\??\…").
    if (!on_a_drive(text) && !on_a_share(text)) return std::nullopt;
    auto full = full_path(text);
    // A device name ("C:\x\NUL" on older systems) comes back as "\\.\NUL".
    if (full.empty() || full.starts_with(L"\\\\.\\") || full.starts_with(kVerbatim))
        return std::nullopt;
    // A colon past the drive's names a stream of a file ("x.pdf:s", "x.pdf::$DATA"): a name the
    // chooser never returns, and one a grant for the file itself must not reach.
    if (full.find(L':', on_a_drive(full) ? 2 : 0) != std::wstring::npos) return std::nullopt;
    return std::filesystem::path(std::move(full));
}

std::filesystem::path resolved(const std::filesystem::path& path) {
    const auto normal = lexical(path);
    if (!normal) return path;
    // No access asked for: only the name is wanted, and a file open elsewhere still answers.
    const Handle file{CreateFileW(normal->c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (file.raw == INVALID_HANDLE_VALUE) return *normal;
    constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    DWORD size = GetFinalPathNameByHandleW(file.raw, nullptr, 0, kFlags);
    if (size == 0) return *normal;
    std::wstring final_path(size, L'\0');
    size = GetFinalPathNameByHandleW(file.raw, final_path.data(), size, kFlags);
    if (size == 0 || size >= final_path.size()) return *normal;
    final_path.resize(size);
    // The system answers in the verbatim form; the plain one compares with what dialogs return,
    // unless a name in it would read differently without the prefix.
    if (final_path.starts_with(kVerbatim)) {
        if (auto plain = without_verbatim_prefix(final_path); plain && plain_segments(*plain))
            return std::filesystem::path(std::move(*plain));
    }
    return std::filesystem::path(std::move(final_path));
}

bool Less::operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
    const auto& left = a.native();
    const auto& right = b.native();
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_LESS_THAN;
}

std::filesystem::path user_config_folder() {
    PWSTR folder = nullptr;
    std::filesystem::path out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder)))
        out = folder;
    CoTaskMemFree(folder);
    return out;
}

bool replace_file(const std::filesystem::path& temporary, const std::filesystem::path& target) {
    return MoveFileExW(temporary.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace tvrl::desktop::system_paths
