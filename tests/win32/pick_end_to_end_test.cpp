// quelvane.exe /PICK against a real window of this program, under Wine on a
// virtual X display: xdotool (a host program Wine starts) clicks the window,
// or presses Escape, as a user would; the section picked then renames the
// window in a plain run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/win32/test_windows.h"

namespace quelvane::win32test::pick_end_to_end_test {
namespace {

using namespace std::chrono_literals;

const std::string kPrompt = "Click the window to pick; Escape or a right click cancels";

std::atomic<int> gClicksSeen{0};

// A window that counts the clicks it gets: the picking click must not reach it.
LRESULT CALLBACK countClicks(HWND aWindow, UINT aMessage, WPARAM aWParam, LPARAM anLParam) {
    if (aMessage == WM_LBUTTONDOWN || aMessage == WM_LBUTTONUP || aMessage == WM_RBUTTONDOWN ||
        aMessage == WM_RBUTTONUP) {
        ++gClicksSeen;
    }
    return DefWindowProcW(aWindow, aMessage, aWParam, anLParam);
}

const wchar_t* countingClass() {
    registerWindowClass(L"QvPick.Counting", countClicks);
    return L"QvPick.Counting";
}

std::string contentsOf(const std::filesystem::path& aFile) {
    std::ifstream file(aFile, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

class PickEndToEnd : public ::testing::Test {
protected:
    PickEndToEnd()
        : fToken(uniqueName(L"QvPick")),
          fWindow(countingClass(), fToken, WS_OVERLAPPEDWINDOW | WS_VISIBLE),
          fTool(toolUnderTest()) {
        // On top of every other window, where the click lands.
        SetWindowPos(fWindow.handle(), HWND_TOPMOST, 40, 40, 240, 160, SWP_SHOWWINDOW);
        SetForegroundWindow(fWindow.handle());
        gClicksSeen = 0;
    }

    // The window's middle, in screen coordinates: Wine's are the X display's.
    std::wstring middle() const {
        RECT area{};
        GetWindowRect(fWindow.handle(), &area);
        return std::to_wstring((area.left + area.right) / 2) + L" " + std::to_wstring((area.top + area.bottom) / 2);
    }

    struct Pick {
        DWORD exitCode = 99;
        std::string section;  // standard output
        std::vector<std::string> errors;
    };

    // /PICK, with xdotool doing someActions once the prompt says the hooks are set.
    Pick pick(const std::wstring& someActions) {
        const std::filesystem::path section = fTool.directory() / L"picked.ini";
        RunningProcess picking(fTool.executable(), {L"/PICK"}, fTool.directory(), section);
        Pick result;
        const std::optional<std::string> prompt = picking.readLine(30s);
        EXPECT_EQ(prompt.value_or("(none)"), kPrompt);
        if (!prompt) return result;
        startXdotool(someActions);
        result.exitCode = picking.waitForExit(30s).value_or(99);
        while (const std::optional<std::string> line = picking.readLine(1s)) result.errors.push_back(*line);
        result.section = contentsOf(section);
        return result;
    }

    std::wstring fToken;
    OwnedWindow fWindow;
    ToolCopy fTool;
};

TEST_F(PickEndToEnd, TheClickedWindowsSectionRenamesItOnceItsNewTitleIsWritten) {
    const Pick picked = pick(L"mousemove " + middle() + L" click 1");
    ASSERT_EQ(picked.exitCode, 0u) << picked.section;
    EXPECT_EQ(picked.errors, std::vector<std::string>{});
    const std::string token = toAnsi(fToken);
    for (const std::string& expected :
         {"\r\n[" + token + "]\r\n", "\r\nexe=" + toAnsi(ownExeName()) + "\r\n", "\r\ntitle=" + token + "\r\n",
          std::string("\r\nclass=QvPick.Counting\r\n"), std::string("\r\nmatch=exact\r\n"),
          std::string("\r\nhidden=skip\r\n"), "\r\nsettitle=" + token + "\r\n"}) {
        EXPECT_NE(picked.section.find(expected), std::string::npos) << expected << picked.section;
    }
    // Its command line tells nothing apart here, and may hold a secret: it is not written.
    EXPECT_EQ(picked.section.find("; Command line: "), std::string::npos) << picked.section;
    // The click was the tool's alone.
    EXPECT_EQ(gClicksSeen, 0);

    std::string edited = picked.section;
    const std::string unchanged = "settitle=" + token;
    edited.replace(edited.find(unchanged), unchanged.size(), "settitle=" + token + "-Picked");
    std::ofstream(fTool.directory() / L"quelvane.ini", std::ios::binary) << edited;
    const ProcessResult run = runPumping(fTool.executable(), L"", fTool.directory());
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(run.output.find("Processing " + token + "\r\n-- Success\r\n"), std::string::npos) << run.output;
    EXPECT_EQ(fWindow.title(), fToken + L"-Picked");
}

TEST_F(PickEndToEnd, EscapeOrARightClickCancelsWithNothingOnStandardOutput) {
    for (const std::wstring cancel : {L"key Escape", L"click 3"}) {
        SCOPED_TRACE(toUtf8(cancel));
        // Over the window, which has the keyboard too.
        const Pick picked = pick(L"mousemove " + middle() + L" " + cancel);
        EXPECT_EQ(picked.exitCode, 1u);
        EXPECT_EQ(picked.section, "");
        EXPECT_EQ(picked.errors, std::vector<std::string>{"** Cancelled: no window picked"});
    }
    EXPECT_EQ(gClicksSeen, 0);
    EXPECT_EQ(fWindow.title(), fToken);
}

TEST_F(PickEndToEnd, ASecondPickWhileOneWaitsIsRefusedAndTheFirstStillTakesTheKeys) {
    const std::filesystem::path section = fTool.directory() / L"picked.ini";
    RunningProcess first(fTool.executable(), {L"/PICK"}, fTool.directory(), section);
    ASSERT_EQ(first.readLine(30s).value_or("(none)"), kPrompt);

    const std::filesystem::path secondSection = fTool.directory() / L"second.ini";
    RunningProcess second(fTool.executable(), {L"/PICK"}, fTool.directory(), secondSection);
    EXPECT_EQ(second.readLine(30s).value_or("(none)"), "** Another window pick is under way; finish or cancel it first");
    EXPECT_EQ(second.waitForExit(30s), std::optional<DWORD>(1));
    EXPECT_EQ(contentsOf(secondSection), "");

    // The first is still the one the keyboard answers. Wine reads the key
    // from the X window it reached, this program's: its messages are pumped
    // while the first ends.
    startXdotool(L"mousemove " + middle() + L" key Escape");
    EXPECT_EQ(first.waitForExit(30s), std::optional<DWORD>(1));
    EXPECT_EQ(first.readLine(30s).value_or("(none)"), "** Cancelled: no window picked");

    // Once it has ended, a pick runs again.
    const Pick again = pick(L"mousemove " + middle() + L" click 1");
    EXPECT_EQ(again.exitCode, 0u) << again.section;
}

}  // namespace
}  // namespace quelvane::win32test::pick_end_to_end_test
