// quelvane.exe /LIST against real windows of this process, under Windows or Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <sstream>
#include <vector>

#include "tests/win32/test_windows.h"
#include "tool/version.h"

namespace quelvane::win32test::list_end_to_end_test {
namespace {

// Cuts the output at each CR LF. A last line without one comes back marked, so comparing it with a
// plain line fails: "a\r\nb" gives "a" and "b<no CR LF>", while "a\r\n" gives just "a". Empty
// output gives no lines, and a lone CR or LF stays inside its line.
std::vector<std::string> splitCrLfLines(const std::string& anOutput) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < anOutput.size()) {
        const std::size_t end = anOutput.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(anOutput.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(anOutput.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

constexpr DWORD kFrame = WS_OVERLAPPEDWINDOW;

class ListEndToEnd : public ::testing::Test {
protected:
    // Titles begin with a token of this run, so that lines of other windows on
    // the desktop (Wine's own, say) are told apart.
    const std::wstring token = L"QvE2E" + std::to_wstring(GetCurrentProcessId());
    const std::wstring frameClass = L"QvE2E.Frame";
    // Owned by the fixture, so they stay open until the test body is over and are destroyed on the
    // thread that created them, as DestroyWindow demands.
    std::vector<std::unique_ptr<OwnedWindow>> windows;

    HWND add(const std::wstring& aTitle, DWORD aStyle, DWORD anExStyle = 0, const std::wstring& aClass = L"") {
        windows.push_back(std::make_unique<OwnedWindow>(aClass.empty() ? frameClass : aClass, aTitle, aStyle, anExStyle));
        return windows.back()->handle();
    }
};

TEST_F(ListEndToEnd, ListsOwnWindowsInKeyOrderAndLeavesOutTheRest) {
    add(token + L"-Visible", kFrame | WS_VISIBLE);
    add(token + L"-Hidden", kFrame);
    add(token + L"-Popup", WS_POPUP);
    add(token + L"-b-order", kFrame);
    add(token + L"-A-order", kFrame);
    add(token + L"-Caf\u00e9", kFrame);
    add(token + L"-Tool", kFrame | WS_VISIBLE, WS_EX_TOOLWINDOW);
    const HWND childStyled = add(token + L"-ChildStyle", kFrame);
    // The style is changed afterwards because CreateWindowExW refuses WS_CHILD without a parent.
    // The window keeps its place at the top level, so an enumeration still meets it.
    SetWindowLongPtrW(childStyled, GWL_STYLE, WS_CHILD);
    WINDOWINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetWindowInfo(childStyled, &info));
    ASSERT_NE(info.dwStyle & WS_CHILD, 0u) << "a top-level window with the child style set";
    // A pair and a triple: none of the five may be listed, not even one as the spokesman of its
    // group.
    for (int i = 0; i < 2; ++i) add(token + L"-Dup2", kFrame);
    for (int i = 0; i < 3; ++i) add(token + L"-Dup3", WS_POPUP);
    // These two differ in case alone and count as duplicates too, so the expected list has
    // neither.
    add(token + L"-CaseOnly", kFrame);
    add(token + L"-CASEONLY", kFrame);
    // Without a title there is no token to find; the class name carries the "QvE2E" that the
    // filter below looks for.
    add(L"", kFrame, 0, L"QvE2E.Untitled");
    const std::wstring longTitle = token + L"-Long-" + std::wstring(300, L'x');
    add(longTitle, kFrame);

    const ToolCopy tool(toolUnderTest());
    const ProcessResult result = runPumping(tool.executable(), L"/LIST", tool.directory());
    ASSERT_EQ(result.exitCode, 0u) << result.errors;

    const std::vector<std::string> lines = splitCrLfLines(result.output);
    ASSERT_GE(lines.size(), 3u) << result.output;
    EXPECT_TRUE(lines[0].starts_with("Quelvane - Version 1.0")) << lines[0];
    EXPECT_EQ(lines[1], "Finding windows...");
    EXPECT_EQ(lines[2], "Window List (Entries => [EXE] - TITLE - {CLASS})");

    const std::string prefix = "[" + toAnsi(ownExeName()) + "] - ";
    std::vector<std::string> ownLines;
    for (const std::string& line : lines) {
        // The prefix alone would let in other windows of this process, such as those the system
        // makes for it; "QvE2E" narrows it to the test's own.
        if (line.starts_with(prefix) && line.find("QvE2E") != std::string::npos) ownLines.push_back(line);
    }
    const std::string t = toAnsi(token);
    const std::string frame = " - {QvE2E.Frame}";
    // The tool window, the one with the child style and the duplicates are absent, while hidden
    // and popup windows are present. The long title is expected cut to its first 255 UTF-16 units.
    const std::vector<std::string> expected = {
        prefix + "(untitled) - {QvE2E.Untitled}",
        prefix + t + "-A-order" + frame,
        prefix + t + "-b-order" + frame,
        prefix + toAnsi(token + L"-Caf\u00e9") + frame,
        prefix + t + "-Hidden" + frame,
        prefix + toAnsi(longTitle.substr(0, 255)) + frame,
        prefix + t + "-Popup" + frame,
        prefix + t + "-Visible" + frame,
    };
    EXPECT_EQ(ownLines, expected) << result.output;
}

TEST_F(ListEndToEnd, WindowsComingAndGoingDuringTheRunAreNoFault) {
    add(token + L"-Steady", kFrame);
    std::atomic<bool> stop{false};
    // Creates and destroys on one thread, since a window can be destroyed only by the thread that
    // made it. The tool may thus meet a handle whose window is gone by the time it asks for the
    // texts.
    std::thread churn([&stop] {
        registerWindowClass(L"QvE2E.Churn");
        while (!stop) {
            const HWND window = CreateWindowExW(0, L"QvE2E.Churn", L"QvChurn", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50,
                                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
            DestroyWindow(window);
        }
    });
    const ToolCopy tool(toolUnderTest());
    const std::string steady = "[" + toAnsi(ownExeName()) + "] - " + toAnsi(token) + "-Steady - {QvE2E.Frame}";
    // Several runs, as a single one might miss the moment at which a window vanishes.
    for (int run = 0; run < 3; ++run) {
        const ProcessResult result = runPumping(tool.executable(), L"/LIST", tool.directory());
        EXPECT_EQ(result.exitCode, 0u) << result.errors;
        const std::vector<std::string> lines = splitCrLfLines(result.output);
        ASSERT_GE(lines.size(), 3u);
        // The first three lines are the banner, the progress line and the heading. From index 3 on
        // each line must be a whole entry, so a vanished window may not leave half of one.
        for (std::size_t i = 3; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].starts_with("[") && lines[i].ends_with("}")) << lines[i];
        }
        EXPECT_NE(std::find(lines.begin(), lines.end(), steady), lines.end()) << result.output;
    }
    // The flag is the loop's only way out, so it has to be set before the join.
    stop = true;
    churn.join();
}

TEST_F(ListEndToEnd, AWindowCannotForgeListLinesOrDriveTheTerminal) {
    // The title carries a line break followed by text shaped like an entry, an escape sequence
    // that clears a terminal, and U+202E, which reverses the direction of the text after it.
    add(token + L"-Notes\r\n[firefox-esr] - Bank login\x1b[2J\u202e", kFrame);
    const ToolCopy tool(toolUnderTest());
    const ProcessResult result = runPumping(tool.executable(), L"/LIST", tool.directory());
    ASSERT_EQ(result.exitCode, 0u) << result.errors;
    EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
    std::vector<std::string> ownLines;
    for (const std::string& line : splitCrLfLines(result.output)) {
        // "Bank login" is looked for as well: if the line break got through, the second half would
        // be a line without the token and would slip past a search for the token alone.
        if (line.find(toAnsi(token)) != std::string::npos || line.find("Bank login") != std::string::npos) {
            ownLines.push_back(line);
        }
    }
    EXPECT_EQ(ownLines, (std::vector<std::string>{"[" + toAnsi(ownExeName()) + "] - " + toAnsi(token) +
                                                  "-Notes\\r\\n[firefox-esr] - Bank login\\e[2J\\u202E - {QvE2E.Frame}"}))
        << result.output;
}

TEST_F(ListEndToEnd, ALongTitleIsNeverCutInsideACharacter) {
    // U+1F600 is two UTF-16 units: at units 254 and 255 it is left out whole.
    std::wstring title = token + L"-Emoji-";
    // Fills units 0 to 253, so the emoji's two halves fall on units 254 and 255. A plain cut after
    // 255 units would keep the first half and lose the second.
    title.resize(254, L'x');
    add(title + L"\U0001F600 tail", kFrame);
    const ToolCopy tool(toolUnderTest());
    const ProcessResult result = runPumping(tool.executable(), L"/LIST", tool.directory());
    ASSERT_EQ(result.exitCode, 0u) << result.errors;
    EXPECT_NE(result.output.find("] - " + toAnsi(title) + " - {QvE2E.Frame}"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("\\uD83D"), std::string::npos) << result.output;
}

TEST_F(ListEndToEnd, UnknownOptionIsReportedAfterTheBanner) {
    const ToolCopy tool(toolUnderTest());
    const ProcessResult result = runPumping(tool.executable(), L"-list", tool.directory());
    EXPECT_EQ(result.exitCode, 2u) << "a mistyped option must not look like success";
    const std::vector<std::string> lines = splitCrLfLines(result.output);
    ASSERT_EQ(lines.size(), 4u) << result.output;
    EXPECT_EQ(lines[1], "Finding windows...");
    EXPECT_EQ(lines[2], "Unknown option - Use /list to get a list of windows");
    EXPECT_EQ(lines[3], "** Unknown option '-list' (the option is /LIST) - quelvane /? lists the options");
}

TEST_F(ListEndToEnd, ASecondOptionIsRefusedAndTheVersionStandsAlone) {
    const ToolCopy tool(toolUnderTest());
    const ProcessResult twoModes = runPumping(tool.executable(), L"/LIST /CHECK", tool.directory());
    EXPECT_EQ(twoModes.exitCode, 2u);
    const std::vector<std::string> lines = splitCrLfLines(twoModes.output);
    ASSERT_EQ(lines.size(), 4u) << twoModes.output;
    EXPECT_EQ(lines[3], "** Unknown option '/CHECK' after /LIST: one option at a time - quelvane /? lists the options");
    const ProcessResult version = runPumping(tool.executable(), L"--version", tool.directory());
    EXPECT_EQ(version.exitCode, 0u) << version.errors;
    EXPECT_EQ(splitCrLfLines(version.output),
              (std::vector<std::string>{"Quelvane - Version " QUELVANE_VERSION
                                        " - retitles desktop windows by the rules in quelvane.ini"}));
}

TEST_F(ListEndToEnd, AFailedWriteToStandardOutputEndsTheRunWithAnError) {
    const ToolCopy tool(toolUnderTest());
    const ProcessResult result = runWithClosedStdout(tool.executable(), L"/list");
    EXPECT_NE(result.exitCode, 0u);
    EXPECT_NE(result.errors.find("quelvane: write to standard output"), std::string::npos) << result.errors;
}

}  // namespace
}  // namespace quelvane::win32test::list_end_to_end_test
