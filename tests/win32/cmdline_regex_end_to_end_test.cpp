// Command lines of real processes under Wine (or Windows): read from another
// process by the system's query or, where that is missing, from the process's
// memory; then quelvane.exe telling apart twins of helper processes started
// with different arguments, in a plain run, /JSON and /WATCH.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "platform/win32/process_command_line.h"
#include "platform/win32/unique_handle.h"
#include "tests/support/output_lines.h"
#include "tests/win32/test_windows.h"
#include "tests/win32/window_helper.h"

namespace quelvane::win32test::cmdline_regex_end_to_end_test {
namespace {

using namespace std::chrono_literals;
using testing::splitLines;

std::wstring titleOf(HWND aWindow) {
    wchar_t text[256];
    const int length = GetWindowTextW(aWindow, text, 256);
    return std::wstring(text, static_cast<std::size_t>(std::max(length, 0)));
}

std::optional<std::u16string> noQuery(HANDLE) { return std::nullopt; }

TEST(ProcessCommandLine, IsReadFromAnotherProcessAndFromItsMemoryWhenTheQueryFails) {
    WindowHelper helper;
    const DWORD process = helper.processId();
    const platform::ProcessCommandLine read = platform::win32::readCommandLine(process);
    const std::u16string token(helper.token().begin(), helper.token().end());
    // The helper was started with its arguments quoted, as the tests' processes are.
    EXPECT_NE(read.text.find(u"\"--helper\" \"" + token + u"\""), std::u16string::npos) << toUtf8(std::wstring(read.text.begin(), read.text.end()));
    EXPECT_EQ(read.unreadable, u"");

    const platform::win32::UniqueHandle handle(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, process));
    ASSERT_TRUE(handle);
    const std::optional<std::u16string> byQuery = platform::win32::commandLineByQuery(handle.get());
    // What this system answers (Wine 8 has no such query; Windows 8.1 and later do).
    std::cout << "ProcessCommandLineInformation: " << (byQuery ? "answered" : "not answered") << "\n";
    if (byQuery) {
        EXPECT_EQ(*byQuery, read.text);
    }
    EXPECT_EQ(platform::win32::commandLineFromProcessMemory(handle.get()), std::optional(read.text));
    // The query failing, the process's memory gives the same.
    EXPECT_EQ(platform::win32::readCommandLine(process, noQuery), read);
}

TEST(ProcessCommandLine, OfAProcessThatIsGoneSaysSo) {
    DWORD ended = 0;
    {
        WindowHelper helper;
        ended = helper.processId();
    }
    // The helper ends once its input does; its id names no process for a while.
    for (int attempt = 0; attempt < 100 && platform::win32::processCreationTime(ended) != 0; ++attempt) Sleep(50);
    const platform::ProcessCommandLine read = platform::win32::readCommandLine(ended);
    EXPECT_EQ(read.text, u"");
    EXPECT_FALSE(read.unreadable.empty());
    EXPECT_NE(platform::win32::processCreationTime(GetCurrentProcessId()), 0u);
}

class CmdlineRegexEndToEnd : public ::testing::Test {
protected:
    const std::wstring token = uniqueName(L"QvCmd");
    const std::string t = toAnsi(token);
    const ToolCopy tool{toolUnderTest()};

    void writeRules(const std::string& someRules) const {
        std::ofstream(tool.directory() / L"quelvane.ini", std::ios::binary) << someRules;
    }
    ProcessResult run(const std::wstring& someArguments) const {
        ProcessResult result = runPumping(tool.executable(), someArguments, tool.directory());
        EXPECT_EQ(result.exitCode, 0u) << result.errors;
        return result;
    }
    // Each helper's window: twins by executable, title and class.
    HWND openTwin(WindowHelper& aHelper) { return aHelper.open("twin", "QvCmd.Term", token); }

    // A rule of every twin, named by the token of its helper's command line
    // ("--helper" "TOKEN", each argument quoted).
    std::string rules() const {
        return "[Helpers]\r\nmatch=regex\r\ntitle=^" + t + "$\r\ncmdline=helper\" \"(?P<who>[^\"]+)\r\nwindows=all\r\n"
               "settitle=H %who%\r\n";
    }
};

TEST_F(CmdlineRegexEndToEnd, TwinsStartedWithDifferentArgumentsAreToldApart) {
    std::vector<std::unique_ptr<WindowHelper>> helpers;
    std::vector<HWND> twins;
    for (int i = 0; i < 2; ++i) {
        helpers.push_back(std::make_unique<WindowHelper>());
        twins.push_back(openTwin(*helpers.back()));
    }

    // /LIST as it was: twins are left out, no command line shows.
    const ProcessResult listed = run(L"/LIST");
    EXPECT_EQ(listed.output.find(t), std::string::npos) << listed.output;

    const ProcessResult json = run(L"/JSON");
    const auto file = tool.directory() / L"window-list.json";
    std::ofstream(file, std::ios::binary) << json.output;
    const ProcessResult parsed = runHostPython(CHECK_WINDOW_LIST_JSON, file, "--cmdline");
    ASSERT_EQ(parsed.exitCode, 0u) << parsed.errors << json.output;
    for (std::size_t i = 0; i < twins.size(); ++i) {
        char handle[32];
        std::snprintf(handle, sizeof(handle), "0x%llx\t",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(twins[i])));
        const std::vector<std::string> lines = splitLines(parsed.output, "\n");
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& aLine) { return aLine.starts_with(handle); });
        ASSERT_NE(line, lines.end()) << parsed.output;
        EXPECT_NE(line->find("\"--helper\" \"" + toAnsi(helpers[i]->token()) + "\""), std::string::npos) << *line;
        EXPECT_TRUE(line->ends_with("\tnull\tfalse\tnull")) << *line;  // read; not shown; not cloaked
    }

    writeRules(rules());
    const ProcessResult renamed = run(L"");
    EXPECT_NE(renamed.output.find("Processing Helpers\r\n-- Success\r\n-- Success\r\n"), std::string::npos)
        << renamed.output;
    for (std::size_t i = 0; i < twins.size(); ++i) EXPECT_EQ(titleOf(twins[i]), L"H " + helpers[i]->token());
}

TEST_F(CmdlineRegexEndToEnd, TheKeeperNamesALaterTwinFromItsArguments) {
    WindowHelper first;
    const HWND held = openTwin(first);
    writeRules(rules());
    RunningProcess keeper(tool.executable(), {L"/WATCH"}, tool.directory());
    // Each line as its outcome: a success without the window it names.
    const auto next = [&] { return testing::outcomeOf(keeper.readLine(15s).value_or("<no line>")); };
    EXPECT_TRUE(next().starts_with("Quelvane - Version 1.0"));
    EXPECT_EQ(next(), "Finding windows...");
    EXPECT_EQ(next(), "Processing Helpers");
    EXPECT_EQ(next(), "-- Success");
    EXPECT_EQ(titleOf(held), L"H " + first.token());

    WindowHelper second;
    const HWND later = openTwin(second);
    EXPECT_EQ(next(), "Processing Helpers");
    EXPECT_EQ(next(), "-- Success");
    EXPECT_EQ(titleOf(later), L"H " + second.token());

    const std::wstring commandLinePart = L"\\" + tool.directory().filename().wstring() + L"\\quelvane.exe";
    ASSERT_EQ(sendUnixSignal(commandLinePart, "INT"), 1);
    EXPECT_EQ(keeper.waitForExit(15s), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace quelvane::win32test::cmdline_regex_end_to_end_test
