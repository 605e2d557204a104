// The user's own rule file on Windows, %APPDATA%\quelvane\quelvane.ini, with
// the real quelvane.exe and real windows of this process: read when none lies
// beside the executable, passed over when one does, and named by /?.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/output_lines.h"
#include "tests/win32/test_windows.h"

namespace quelvane::win32test::user_rule_file_end_to_end_test {
namespace {

std::filesystem::path appData() {
    // The first call, given no buffer, returns the length with the terminating null, the second
    // the length without it: a 10-character value gives 11, then 10, so the second resize drops
    // the null that would otherwise end up inside the path.
    std::wstring value(GetEnvironmentVariableW(L"APPDATA", nullptr, 0), L'\0');
    value.resize(GetEnvironmentVariableW(L"APPDATA", value.data(), static_cast<DWORD>(value.size())));
    return value;
}

class UserRuleFileEndToEnd : public ::testing::Test {
protected:
    // fWindow's title is built from fToken, which must therefore stay declared above it. Only the
    // folder is made here; whether a rule file lies in it is up to each test.
    UserRuleFileEndToEnd() : fWindow(L"QvE2E.Frame", fToken + L" as the app has it", WS_OVERLAPPEDWINDOW) {
        std::filesystem::create_directories(fOwnFile.parent_path());
    }
    // The file lies outside the tool's own directory, so one left behind would be found by the
    // next test, and the one that needs no rule file would fail. The error_code overload keeps a
    // failed removal from throwing out of the destructor.
    ~UserRuleFileEndToEnd() override {
        std::error_code ignored;
        std::filesystem::remove(fOwnFile, ignored);
    }
    static void writeRule(const std::filesystem::path& aFile, const std::wstring& aNewTitle, const std::wstring& aToken) {
        // Binary mode writes each "\r\n" as it stands; text mode would make it "\r\r\n". The
        // title= line repeats the title the constructor gives fWindow, so the two must change
        // together.
        std::ofstream(aFile, std::ios::binary) << "[Own]\r\ntitle=" << toAnsi(aToken) << " as the app has it\r\nsettitle="
                                               << toAnsi(aNewTitle) << "\r\n";
    }

    const std::wstring fToken = uniqueName(L"QvOwn");
    const ToolCopy fTool{toolUnderTest()};
    // Built from fTool, so it has to be declared after it.
    const std::filesystem::path fBeside = fTool.directory() / L"quelvane.ini";
    const std::filesystem::path fOwnFile = appData() / L"quelvane" / L"quelvane.ini";
    OwnedWindow fWindow;
};

TEST_F(UserRuleFileEndToEnd, IsReadWhenNoneLiesBesideTheExecutable) {
    writeRule(fOwnFile, fToken + L" from the user's own file", fToken);
    const ProcessResult run = runPumping(fTool.executable(), L"", fTool.directory());
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(run.output.find("\r\nProcessing Own\r\n-- Success"), std::string::npos) << run.output;
    EXPECT_EQ(fWindow.title(), fToken + L" from the user's own file");

    const ProcessResult help = runPumping(fTool.executable(), L"/?", fTool.directory());
    const std::vector<std::string> lines = testing::splitLines(help.output, "\r\n");
    const auto at = std::find(lines.begin(), lines.end(), "Rule file, the first of these that exists:");
    ASSERT_NE(at, lines.end()) << help.output;
    // at[1] and at[2] are read below, so the heading and two more lines must be there.
    ASSERT_GE(lines.end() - at, 3);
    EXPECT_EQ(at[1], "  " + toAnsi(fBeside.wstring()) + " - not found");
    EXPECT_EQ(at[2], "  " + toAnsi(fOwnFile.wstring()) + " - used");
}

TEST_F(UserRuleFileEndToEnd, OneBesideTheExecutableKeepsACopyPortable) {
    // Both files match the same window but set different titles, so the title it ends up with
    // tells which file was applied.
    writeRule(fOwnFile, fToken + L" from the user's own file", fToken);
    writeRule(fBeside, fToken + L" from beside the executable", fToken);
    const ProcessResult run = runPumping(fTool.executable(), L"", fTool.directory());
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(fWindow.title(), fToken + L" from beside the executable");

    const ProcessResult help = runPumping(fTool.executable(), L"/?", fTool.directory());
    EXPECT_NE(help.output.find("\r\n  " + toAnsi(fBeside.wstring()) + " - used\r\n  " + toAnsi(fOwnFile.wstring()) +
                               " - not read"),
              std::string::npos)
        << help.output;
}

TEST_F(UserRuleFileEndToEnd, WithNeitherTheRunSaysTheFileIsMissing) {
    const ProcessResult run = runPumping(fTool.executable(), L"", fTool.directory());
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(run.output.find("\r\n** No configuration file (quelvane.ini) found in application directory\r\n"),
              std::string::npos)
        << run.output;
    // With no rule to apply, the window keeps the title it was opened with.
    EXPECT_EQ(fWindow.title(), fToken + L" as the app has it");
}

}  // namespace
}  // namespace quelvane::win32test::user_rule_file_end_to_end_test
