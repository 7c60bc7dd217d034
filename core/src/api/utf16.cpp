/*
 * Converts paths and text between UTF-8 and the platform's own form and, on Windows, turns error
 * codes into messages. Incoming UTF-8 passes through to_valid_utf8 before conversion, and
 * windows_error_text uses to_utf8 for the system's wide text.
 */
#include "api/utf16.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

#include <limits>

#include "api/text.hpp"

namespace tvrl::api {

std::filesystem::path path_from_utf8(std::string_view utf8) {
    const std::string valid = to_valid_utf8(utf8);
    // char8_t tells std::filesystem that the bytes are UTF-8, whatever the narrow encoding is.
    return std::filesystem::path(std::u8string(valid.begin(), valid.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

#ifdef _WIN32

std::wstring to_utf16(std::string_view utf8) {
    const std::string valid = to_valid_utf8(utf8);
    // The Windows call takes int lengths and fails on a zero length, so both cases return empty
    // here.
    if (valid.empty() || valid.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return {};
    const int size = static_cast<int>(valid.size());
    // The first call measures, the second fills; the explicit size keeps a terminating null out of
    // the count.
    const int wide = MultiByteToWideChar(CP_UTF8, 0, valid.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, valid.data(), size, out.data(), wide);
    return out;
}

std::string to_utf8(std::wstring_view utf16) {
    if (utf16.empty() || utf16.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return {};
    const int size = static_cast<int>(utf16.size());
    // Without WC_ERR_INVALID_CHARS a lone surrogate becomes U+FFFD.
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::string windows_error_text(unsigned long code, const wchar_t* module) {
    // A module that is not loaded gives null, and the lookup falls back to the system table.
    const HMODULE source = module != nullptr ? GetModuleHandleW(module) : nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
        (source != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(flags, source, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = length > 0 ? to_utf8(std::wstring_view(text, length)) : std::string();
    // FormatMessageW allocated this buffer; after a failure it is still null, which LocalFree
    // accepts.
    LocalFree(text);
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
        out.pop_back();
    }
    if (out.empty()) return "ошибка " + std::to_string(code);
    return out;
}

#endif

}  // namespace tvrl::api
