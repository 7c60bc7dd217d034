#pragma once
// The console of the program that started this one (cmd.exe, PowerShell), for a window program's
// few lines of text.

#include <windows.h>

#include <cstdio>

namespace tvrl::desktop::win32 {

// Where stdout and stderr lead nowhere (started from a console, not redirected), they are
// attached to the parent's console, which is told that the text is UTF-8.
inline void use_parent_console() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) return;  // redirected, or Wine's own
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    SetConsoleOutputCP(CP_UTF8);
    FILE* reopened = nullptr;
    freopen_s(&reopened, "CONOUT$", "w", stdout);
    freopen_s(&reopened, "CONOUT$", "w", stderr);
}

}  // namespace tvrl::desktop::win32
