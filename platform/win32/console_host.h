// Console windows as users name them: by the program that runs in the
// console, not by the process that draws its window (conhost.exe).
#pragma once

#include <windows.h>

#include <string_view>

namespace platform::win32 {

// The classes of console windows: Windows' own console host, and Wine's.
inline constexpr std::u16string_view kConsoleWindowClass = u"ConsoleWindowClass";
inline constexpr std::u16string_view kWineConsoleClass = u"WineConsoleClass";

// When aHost is a console host (conhost.exe), the program it hosts: the
// process that started it, its console's first program (cmd.exe,
// powershell.exe), while that one still runs. 0 otherwise.
DWORD consoleProgramOf(DWORD aHost);

}  // namespace platform::win32
