// quelvane.exe with rules for every window and with apps framed by a host,
// under Wine: twins of this program and of its helper process renamed apart,
// and a stand-in for ApplicationFrameHost.exe whose frames hold (or do not
// hold) the core window of a second process.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <utility>
#include <vector>

#include "tests/support/output_lines.h"
#include "tests/win32/test_windows.h"
#include "tests/win32/window_helper.h"

namespace quelvane::win32test::every_window_end_to_end_test {
namespace {

using testing::splitLines;

std::vector<std::string> linesContaining(const std::vector<std::string>& someLines, const std::string& aText) {
    std::vector<std::string> found;
    std::copy_if(someLines.begin(), someLines.end(), std::back_inserter(found),
                 [&](const std::string& aLine) { return aLine.find(aText) != std::string::npos; });
    return found;
}

std::wstring titleOf(HWND aWindow) {
    wchar_t text[256];
    const int length = GetWindowTextW(aWindow, text, 256);
    return std::wstring(text, static_cast<std::size_t>(std::max(length, 0)));
}

DWORD processOf(HWND aWindow) {
    DWORD processId = 0;
    GetWindowThreadProcessId(aWindow, &processId);
    return processId;
}

class EveryWindowEndToEnd : public ::testing::Test {
protected:
    const std::wstring token = uniqueName(L"QvAll");
    const std::string t = toAnsi(token);
    const ToolCopy tool{toolUnderTest()};

    ProcessResult run(const std::wstring& someArguments, const std::string& someRules = "") {
        if (!someRules.empty()) std::ofstream(tool.directory() / L"quelvane.ini", std::ios::binary) << someRules;
        ProcessResult result = runPumping(tool.executable(), someArguments, tool.directory());
        EXPECT_EQ(result.exitCode, 0u) << result.errors;
        return result;
    }
};

TEST_F(EveryWindowEndToEnd, TwinsOfTwoProcessesAreRenamedApartByProcessThenHandle) {
    const std::wstring title = token + L"-Terminal";
    const std::wstring termClass = L"QvAll.Term";
    OwnedWindow ownFirst(termClass, title, WS_OVERLAPPEDWINDOW);
    OwnedWindow ownSecond(termClass, title, WS_OVERLAPPEDWINDOW);
    OwnedWindow toolWindow(termClass, title, WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW);
    WindowHelper helper;
    const HWND helperFirst = helper.open("a", "QvAll.Term", title);
    const HWND helperSecond = helper.open("b", "QvAll.Term", title);
    std::vector<HWND> twins = {ownFirst.handle(), ownSecond.handle(), helperFirst, helperSecond};
    std::sort(twins.begin(), twins.end(), [](HWND aWindow, HWND anOther) {
        return std::pair(processOf(aWindow), reinterpret_cast<std::uintptr_t>(aWindow)) <
               std::pair(processOf(anOther), reinterpret_cast<std::uintptr_t>(anOther));
    });

    const ProcessResult renamed =
        run(L"", "[Terminals]\r\nexe=" + toAnsi(ownExeName()) + "\r\ntitle=" + toAnsi(title) +
                     "\r\nwindows=all\r\nsettitle=%title% %n% (%pid%)\r\n");
    const std::vector<std::string> lines = splitLines(renamed.output, "\r\n");
    ASSERT_GE(lines.size(), 2u) << renamed.output;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"Processing Terminals", "-- Success", "-- Success", "-- Success", "-- Success"}))
        << renamed.output;
    std::vector<std::string> expectedList;
    for (std::size_t i = 0; i < twins.size(); ++i) {
        const std::wstring expected = title + L" " + std::to_wstring(i + 1) + L" (" + std::to_wstring(processOf(twins[i])) + L")";
        EXPECT_EQ(titleOf(twins[i]), expected) << i;
        expectedList.push_back("[" + toAnsi(ownExeName()) + "] - " + toAnsi(expected) + " - {QvAll.Term}");
    }
    EXPECT_EQ(titleOf(toolWindow.handle()), title) << "a tool window is never taken";

    // Apart now, each is catalogued on a line of its own.
    const ProcessResult listed = run(L"/LIST");
    EXPECT_EQ(linesContaining(splitLines(listed.output, "\r\n"), t), expectedList) << listed.output;
}

TEST_F(EveryWindowEndToEnd, AFramedAppIsListedMatchedAndNamedByItsOwnExecutable) {
    // The host: this program copied as ApplicationFrameHost.exe; the app: another copy.
    const ToolCopy hostProgram(ownExecutable(), L"ApplicationFrameHost.exe");
    const ToolCopy appProgram(ownExecutable(), L"QvCalculatorApp.exe");
    WindowHelper host(hostProgram.executable());
    WindowHelper app(appProgram.executable());
    const std::wstring calculator = token + L"-Calculator";  // the app inside its frame
    const std::wstring settings = token + L"-Settings";      // minimized: its core window is top-level
    const std::wstring alone = token + L"-Alone";            // no app's core window anywhere
    const HWND framed = host.open("framed", "ApplicationFrameWindow", calculator);
    app.openChildOf("core", "Windows.UI.Core.CoreWindow", framed, calculator);
    const HWND minimized = host.open("minimized", "ApplicationFrameWindow", settings);
    app.open("loose", "Windows.UI.Core.CoreWindow", settings);
    const HWND lonely = host.open("alone", "ApplicationFrameWindow", alone);
    host.open("hostsOwn", "Windows.UI.Core.CoreWindow", alone);  // the host's own: no app

    const std::string hostLine = "[ApplicationFrameHost.exe] - ";
    const std::string appLine = "[QvCalculatorApp.exe] - ";
    const ProcessResult listed = run(L"/LIST");
    EXPECT_EQ(linesContaining(splitLines(listed.output, "\r\n"), t),
              (std::vector<std::string>{
                  hostLine + t + "-Alone - {ApplicationFrameWindow}",
                  hostLine + t + "-Alone - {Windows.UI.Core.CoreWindow}",
                  appLine + t + "-Calculator - {ApplicationFrameWindow}",
                  appLine + t + "-Settings - {ApplicationFrameWindow}",
                  appLine + t + "-Settings - {Windows.UI.Core.CoreWindow}",
              }))
        << listed.output;

    const ProcessResult json = run(L"/JSON");
    const auto file = tool.directory() / L"window-list.json";
    std::ofstream(file, std::ios::binary) << json.output;
    const ProcessResult parsed = runHostPython(CHECK_WINDOW_LIST_JSON, file);
    ASSERT_EQ(parsed.exitCode, 0u) << parsed.errors << json.output;
    const std::string appPid = std::to_string(app.processId());
    const std::string hostPid = std::to_string(host.processId());
    const std::vector<std::string> frames = linesContaining(splitLines(parsed.output, "\n"), "\tApplicationFrameWindow\t");
    const auto entry = [](HWND aWindow, const std::string& aPid, const std::string& anExe, const std::string& aHost,
                          const std::string& aTitle) {
        char handle[32];
        std::snprintf(handle, sizeof(handle), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(aWindow)));
        return std::string(handle) + "\t" + aPid + "\t" + anExe + "\t" + aHost + "\t" + aTitle +
               "\tApplicationFrameWindow\ttrue\tnull\tfalse\tnull";  // not shown; Wine cloaks nothing
    };
    EXPECT_EQ(linesContaining(frames, t),
              (std::vector<std::string>{
                  entry(lonely, hostPid, "ApplicationFrameHost.exe", "null", t + "-Alone"),
                  entry(framed, appPid, "QvCalculatorApp.exe", "ApplicationFrameHost.exe", t + "-Calculator"),
                  entry(minimized, appPid, "QvCalculatorApp.exe", "ApplicationFrameHost.exe", t + "-Settings"),
              }))
        << parsed.output;

    const ProcessResult renamed = run(L"", "[Calculator]\r\nexe=qvcalculatorapp.exe\r\nclass=ApplicationFrameWindow\r\n"
                                           "windows=all\r\nsettitle=%exe% %n%\r\n");
    const std::vector<std::string> lines = splitLines(renamed.output, "\r\n");
    ASSERT_GE(lines.size(), 2u) << renamed.output;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"Processing Calculator", "-- Success", "-- Success"}))
        << renamed.output;
    EXPECT_EQ(titleOf(framed), L"QvCalculatorApp.exe 1");
    EXPECT_EQ(titleOf(minimized), L"QvCalculatorApp.exe 2");
    EXPECT_EQ(titleOf(lonely), alone);
}

// The top-level fallback names a frame's app only when one app alone has a
// core window with the frame's title; an untitled frame borrows no app.
TEST_F(EveryWindowEndToEnd, AFrameWhoseAppCannotBeToldKeepsItsHost) {
    const ToolCopy hostProgram(ownExecutable(), L"ApplicationFrameHost.exe");
    const ToolCopy secondProgram(ownExecutable(), L"QvApp2.exe");
    const ToolCopy thirdProgram(ownExecutable(), L"QvApp3.exe");
    WindowHelper host(hostProgram.executable());
    WindowHelper second(secondProgram.executable());
    WindowHelper third(thirdProgram.executable());
    const std::wstring shared = token + L"-Shared";
    const HWND firstFrame = host.open("first", "ApplicationFrameWindow", shared);
    const HWND secondFrame = host.open("second", "ApplicationFrameWindow", shared);
    second.open("core", "Windows.UI.Core.CoreWindow", shared);
    third.open("core", "Windows.UI.Core.CoreWindow", shared);
    const HWND untitled = host.open("untitled", "ApplicationFrameWindow", L"");
    second.open("untitledCore", "Windows.UI.Core.CoreWindow", L"");

    const ProcessResult json = run(L"/JSON");
    const auto file = tool.directory() / L"window-list.json";
    std::ofstream(file, std::ios::binary) << json.output;
    const ProcessResult parsed = runHostPython(CHECK_WINDOW_LIST_JSON, file);
    ASSERT_EQ(parsed.exitCode, 0u) << parsed.errors << json.output;
    const std::vector<std::string> entries = splitLines(parsed.output, "\n");
    const std::string hostPid = std::to_string(host.processId());
    for (const HWND frame : {firstFrame, secondFrame, untitled}) {
        char handle[32];
        std::snprintf(handle, sizeof(handle), "0x%llx\t",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(frame)));
        const std::vector<std::string> found = linesContaining(entries, handle);
        ASSERT_EQ(found.size(), 1u) << handle << parsed.output;
        EXPECT_EQ(found[0].rfind(std::string(handle) + hostPid + "\tApplicationFrameHost.exe\tnull\t", 0), 0u)
            << found[0];
    }

    // Neither app is given a frame: a rule for either finds none.
    const ProcessResult renamed =
        run(L"", "[App2]\r\nexe=QvApp2.exe\r\nclass=ApplicationFrameWindow\r\nsettitle=x\r\n"
                 "[App3]\r\nexe=QvApp3.exe\r\nclass=ApplicationFrameWindow\r\nsettitle=x\r\n");
    const std::vector<std::string> lines = splitLines(renamed.output, "\r\n");
    ASSERT_GE(lines.size(), 2u) << renamed.output;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"Processing App2", "** Could not find window for this section",
                                        "Processing App3", "** Could not find window for this section"}));
}

}  // namespace
}  // namespace quelvane::win32test::every_window_end_to_end_test
