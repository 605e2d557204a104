// quelvane.exe writing to a console, as a user sees it. This test program
// must itself run on a console (CTest runs it under `script`, whose
// pseudo-terminal gives Wine one); quelvane.exe shares it, and the test reads
// back what the console holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/unique_handle.h"
#include "tests/win32/test_windows.h"

namespace quelvane::win32test::console_end_to_end_test {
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

// A key as the console reports one: pressed, then let go.
struct ConsoleKey {
    WORD virtualKey = 0;
    wchar_t unit = 0;
};

std::vector<ConsoleKey> typing(const std::wstring& aText) {
    std::vector<ConsoleKey> keys;
    for (const wchar_t unit : aText) keys.push_back({0, unit});
    return keys;
}

// Puts someKeys into the console's input, for the next program that reads it.
void queueKeys(HANDLE anInput, const std::vector<ConsoleKey>& someKeys) {
    std::vector<INPUT_RECORD> records;
    for (const ConsoleKey& key : someKeys) {
        for (const BOOL down : {TRUE, FALSE}) {
            INPUT_RECORD record{};
            record.EventType = KEY_EVENT;
            record.Event.KeyEvent.bKeyDown = down;
            record.Event.KeyEvent.wRepeatCount = 1;
            record.Event.KeyEvent.wVirtualKeyCode = key.virtualKey;
            record.Event.KeyEvent.uChar.UnicodeChar = key.unit;
            records.push_back(record);
        }
    }
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(anInput, records.data(), static_cast<DWORD>(records.size()), &written));
    ASSERT_EQ(written, records.size());
}

// quelvane.exe /RENAME without a title, its standard input a console, asks on
// the console: the application's own title filled in, typing (any script)
// replaces it, End keeps it to edit, Escape cancels with nothing renamed.
TEST(ConsoleEndToEnd, RenameWithoutATitleAsksOnTheConsoleWhenStandardInputIsOne) {
    const UniqueHandle console(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    const UniqueHandle input(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD mode = 0;
    ASSERT_TRUE(console && input && GetConsoleMode(input.get(), &mode)) << "this test must run on a console";

    const std::wstring token = L"QvAsk" + std::to_wstring(GetCurrentProcessId());
    const std::wstring own = token + L" own";
    const OwnedWindow window(L"QvE2E.ConsolePrompt", own, WS_OVERLAPPEDWINDOW);
    wchar_t handle[32];
    std::swprintf(handle, 32, L"0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window.handle())));
    const ToolCopy tool(toolUnderTest());
    // UTF-8 with its mark: a rule file that can carry a title in any script.
    std::ofstream(tool.directory() / L"quelvane.ini", std::ios::binary)
        << "\xEF\xBB\xBF[Other]\r\nexe=nothing-like-it\r\nsettitle=x\r\n";
    const std::wstring question = L"New title for [" + ownExeName() + L"] '" + own + L"' (empty: its own title back): ";

    struct Case {
        const char* what;
        std::vector<ConsoleKey> keys;
        DWORD status;
        std::wstring title;  // the window's after
    };
    std::vector<ConsoleKey> edited{{VK_END, 0}, {VK_BACK, 0}};
    for (const ConsoleKey& key : typing(L"!")) edited.push_back(key);
    std::vector<ConsoleKey> typed = typing(token + L" typed \u00e9\u4e2d");
    std::vector<ConsoleKey> never = typing(L"Never");
    typed.push_back({VK_RETURN, L'\r'});
    edited.push_back({VK_RETURN, L'\r'});
    never.push_back({VK_ESCAPE, 0x1B});
    const Case cases[] = {
        {"typing replaces the title filled in", typed, 0, token + L" typed \u00e9\u4e2d"},
        // Filled in with its application's own title, not quelvane's.
        {"End keeps it to edit", edited, 0, token + L" ow!"},
        {"Escape cancels", never, 1, token + L" ow!"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        FlushConsoleInputBuffer(input.get());
        queueKeys(input.get(), each.keys);
        EXPECT_EQ(runOnThisConsole(tool.executable(), L"/RENAME /WINDOW " + std::wstring(handle), tool.directory()),
                  each.status);
        EXPECT_EQ(window.title(), each.title);
        const std::wstring shown = screenText(console.get());
        const std::wstring answered = each.status == 0 ? each.title : L"Never";
        EXPECT_NE(shown.find(question + answered), std::wstring::npos) << hex(shown);
    }
    EXPECT_NE(screenText(console.get()).find(L"** Cancelled: nothing renamed"), std::wstring::npos);
}

}  // namespace
}  // namespace quelvane::win32test::console_end_to_end_test
