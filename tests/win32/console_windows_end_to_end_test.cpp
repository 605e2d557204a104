// Console windows under Wine (conhost.exe draws them, class WineConsoleClass):
// listed and matched as the program that runs in them, with its command line,
// so that two cmd.exe consoles are told apart by their command lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/win32/test_windows.h"

namespace quelvane::win32test::console_windows_end_to_end_test {
namespace {

using namespace std::chrono_literals;

// A program in a console of its own, ended with the object.
class ConsoleProgram {
public:
    explicit ConsoleProgram(std::wstring aCommandLine) {
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        if (!CreateProcessW(nullptr, aCommandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                            nullptr, &startup, &fProcess)) {
            fProcess = {};
        }
    }
    ~ConsoleProgram() {
        if (fProcess.hProcess == nullptr) return;
        TerminateProcess(fProcess.hProcess, 0);
        WaitForSingleObject(fProcess.hProcess, 5000);
        CloseHandle(fProcess.hThread);
        CloseHandle(fProcess.hProcess);
    }
    ConsoleProgram(const ConsoleProgram&) = delete;
    ConsoleProgram& operator=(const ConsoleProgram&) = delete;
    bool started() const { return fProcess.hProcess != nullptr; }

private:
    PROCESS_INFORMATION fProcess{};
};

std::vector<HWND> consoleWindows() {
    std::vector<HWND> windows;
    for (HWND each = FindWindowExW(nullptr, nullptr, L"WineConsoleClass", nullptr); each != nullptr;
         each = FindWindowExW(nullptr, each, L"WineConsoleClass", nullptr)) {
        windows.push_back(each);
    }
    return windows;
}

std::wstring titleOf(HWND aWindow) {
    wchar_t text[512];
    const int length = GetWindowTextW(aWindow, text, 512);
    return std::wstring(text, static_cast<std::size_t>(std::max(length, 0)));
}

std::string lineAfterLine(const std::string& anOutput, const std::string& aLine) {
    const std::size_t found = anOutput.find(aLine + "\r\n");
    if (found == std::string::npos) return "<no line '" + aLine + "'>";
    const std::size_t start = found + aLine.size() + 2;
    return anOutput.substr(start, anOutput.find("\r\n", start) - start);
}

TEST(ConsoleWindowsEndToEnd, AConsoleIsNamedByItsProgramAndToldApartByItsCommandLine) {
    const std::wstring token = L"QvCon" + std::to_wstring(GetCurrentProcessId());
    const std::string t = toAnsi(token);
    const std::size_t before = consoleWindows().size();
    const ConsoleProgram first(L"C:\\windows\\system32\\cmd.exe /k rem " + token + L"A");
    const ConsoleProgram second(L"C:\\windows\\system32\\cmd.exe /k rem " + token + L"B");
    ASSERT_TRUE(first.started() && second.started());
    for (int attempt = 0; attempt < 300 && consoleWindows().size() < before + 2; ++attempt) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_GE(consoleWindows().size(), before + 2) << "Wine opened no console windows";

    const ToolCopy tool(toolUnderTest());
    std::ofstream(tool.directory() / L"quelvane.ini", std::ios::binary)
        << "[_default]\r\nexe=cmd.exe\r\nclass=WineConsoleClass\r\nmatch=wildcard\r\n"
        << "[First]\r\ncmdline=*rem " << t << "A\r\nsettitle=" << t << " first\r\n"
        << "[Second]\r\ncmdline=*rem " << t << "B\r\nsettitle=" << t << " second\r\n";
    const ProcessResult result = runPumping(tool.executable(), L"", tool.directory());
    ASSERT_EQ(result.exitCode, 0u) << result.errors;
    EXPECT_EQ(lineAfterLine(result.output, "Processing First"), "-- Success") << result.output;
    EXPECT_EQ(lineAfterLine(result.output, "Processing Second"), "-- Success") << result.output;
    std::set<std::wstring> titles;
    for (const HWND window : consoleWindows()) titles.insert(titleOf(window));
    EXPECT_TRUE(titles.contains(token + L" first") && titles.contains(token + L" second"));

    // Listed as cmd.exe's, with cmd.exe's command line; conhost.exe is the host.
    const ProcessResult listed = runPumping(tool.executable(), L"/LIST", tool.directory());
    EXPECT_NE(listed.output.find("[cmd.exe] - " + t + " first - {WineConsoleClass}\r\n"), std::string::npos)
        << listed.output;
    const ProcessResult json = runPumping(tool.executable(), L"/JSON", tool.directory());
    const std::size_t entry = json.output.find("\"title\": \"" + t + " second\"");
    ASSERT_NE(entry, std::string::npos) << json.output;
    const std::size_t start = json.output.rfind('{', entry);
    const std::string window = json.output.substr(start, json.output.find('}', entry) - start);
    EXPECT_NE(window.find("\"exe\": \"cmd.exe\""), std::string::npos) << window;
    EXPECT_NE(window.find("\"host\": \"conhost.exe\""), std::string::npos) << window;
    EXPECT_NE(window.find("rem " + t + "B\""), std::string::npos) << window;
}

}  // namespace
}  // namespace quelvane::win32test::console_windows_end_to_end_test
