#pragma once
// Windows speaks UTF-16; the program keeps every text in UTF-8 and converts only at the Windows
// calls, here. Malformed input becomes U+FFFD, as everywhere else the program reads outside text.

#include <filesystem>
#include <string>
#include <string_view>

namespace tvrl::api {

// A path from the UTF-8 text the page and the dialogs carry, and back. On Windows a narrow
// std::filesystem path is read in the ANSI code page, so a Russian name would not survive it.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string utf8_of(const std::filesystem::path& path);

#ifdef _WIN32
std::wstring to_utf16(std::string_view utf8);
std::string to_utf8(std::wstring_view utf16);
// The system's text for a Windows error code (from `module`'s table when given, as WinHTTP keeps
// its own), without the final period; "ошибка N" when the system has none.
std::string windows_error_text(unsigned long code, const wchar_t* module = nullptr);
#endif

}  // namespace tvrl::api
