// quelvane.exe writing to a console, as a user sees it. This test program
// must itself run on a console (CTest runs it under `script`, whose
// pseudo-terminal gives Wine one); quelvane.exe shares it, and the test reads
// back what the console holds.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/unique_handle.h"
#include "tests/win32/test_windows.h"

namespace quelvane::win32test {
namespace {

using platform::win32::UniqueHandle;

// Everything the console's screen buffer holds, row after row, so that a
// line wider than the buffer reads on unbroken.
std::wstring screenText(HANDLE aConsole) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(aConsole, &info)) return {};
    std::wstring text;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::wstring cells(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(aConsole, cells.data(), static_cast<DWORD>(cells.size()), {0, row}, &read);
        cells.resize(read);
        text += cells;
    }
    return text;
}

std::string hex(const std::wstring& aText) {
    std::string text;
    for (const wchar_t unit : aText) {
        char buffer[8];
        std::snprintf(buffer, sizeof(buffer), unit < 0x80 ? "%c" : "<%04X>", static_cast<unsigned>(unit));
        text += buffer;
    }
    return text;
}

TEST(ConsoleEndToEnd, EveryCharacterOfATitleReachesTheConsoleAndAFileGetsTheAnsiCodePage) {
    const UniqueHandle console(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD mode = 0;
    ASSERT_TRUE(console && GetConsoleMode(console.get(), &mode)) << "this test must run on a console";

    const std::wstring token = L"QvCon" + std::to_wstring(GetCurrentProcessId());
    const std::wstring title = token + L" \u0416\u0443\u0440\u043d\u0430\u043b \u4e16\u754c \u03a3\u03bf\u03c6\u03af\u03b1 caf\u00e9";
    const OwnedWindow window(L"QvE2E.Console", title, WS_OVERLAPPEDWINDOW);
    const std::wstring line = L"[" + ownExeName() + L"] - " + title + L" - {QvE2E.Console}";

    const ToolCopy tool(toolUnderTest());
    ASSERT_EQ(runOnThisConsole(tool.executable(), L"/LIST", tool.directory()), 0u);
    const std::wstring shown = screenText(console.get());
    EXPECT_NE(shown.find(line), std::wstring::npos) << hex(shown);

    // A file keeps the ANSI code page, which has no Cyrillic or CJK letters.
    const ProcessResult redirected = runPumping(tool.executable(), L"/LIST", tool.directory());
    ASSERT_EQ(redirected.exitCode, 0u) << redirected.errors;
    EXPECT_NE(redirected.output.find(toAnsi(line) + "\r\n"), std::string::npos) << redirected.output;
    EXPECT_NE(toAnsi(line).find('?'), std::string::npos);
}

TEST(ConsoleEndToEnd, JsonOnAConsoleShowsEveryCharacter) {
    const UniqueHandle console(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD mode = 0;
    ASSERT_TRUE(console && GetConsoleMode(console.get(), &mode)) << "this test must run on a console";

    const std::wstring token = L"QvJson" + std::to_wstring(GetCurrentProcessId());
    const std::wstring title = token + L" \u0416\u0443\u0440\u043d\u0430\u043b \u4e16\u754c caf\u00e9";
    const OwnedWindow window(L"QvE2E.Console", title, WS_OVERLAPPEDWINDOW);

    const ToolCopy tool(toolUnderTest());
    ASSERT_EQ(runOnThisConsole(tool.executable(), L"/JSON", tool.directory()), 0u);
    // The UTF-8 document reaches the console as its characters, not as bytes
    // read in the console's code page.
    const std::wstring shown = screenText(console.get());
    EXPECT_NE(shown.find(L"\"title\": \"" + title + L"\""), std::wstring::npos) << hex(shown);
}

}  // namespace
}  // namespace quelvane::win32test
