// quelvane.exe /RENAME /WINDOW against real windows of this process: the
// section written into a UTF-16 rule file with CR LF beside the tool, every
// other byte kept, the window renamed and its twin not, then forgotten.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/win32/test_windows.h"

namespace quelvane::win32test::rename_command_end_to_end_test {
namespace {

std::string bytesOf(const std::filesystem::path& aFile) {
    std::ifstream file(aFile, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string utf16le(const std::wstring& aText) {
    std::string bytes;
    for (const wchar_t unit : aText) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
    }
    return bytes;
}

std::wstring handleText(HWND aWindow) {
    wchar_t digits[32];
    std::swprintf(digits, 32, L"0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(aWindow)));
    return digits;
}

TEST(RenameCommandEndToEnd, TheWindowOfAHandleIsRenamedItsSectionWrittenInTheFilesEncodingAndForgotten) {
    const std::wstring token = L"QvRn" + std::to_wstring(GetCurrentProcessId());
    OwnedWindow picked(L"QvE2E.Frame", token + L"-Picked", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    OwnedWindow other(L"QvE2E.Frame", token + L"-Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const ToolCopy tool(toolUnderTest());
    const std::filesystem::path ruleFile = tool.directory() / L"quelvane.ini";
    const std::string before = "\xFF\xFE" + utf16le(L"; r\u00e8gles \u4e2d\r\n[Other]\r\nexe=nothing-like-it\r\nsettitle=x\r\n");
    std::ofstream(ruleFile, std::ios::binary) << before;

    const std::wstring title = token + L" \u00c9tiquette";
    const ProcessResult renamed =
        runPumping(tool.executable(), L"/RENAME /WINDOW " + handleText(picked.handle()) + L" " + quoteArgument(title),
                   tool.directory());
    ASSERT_EQ(renamed.exitCode, 0u) << renamed.output;
    EXPECT_NE(renamed.output.find("\r\n-- Section ["), std::string::npos) << renamed.output;
    EXPECT_NE(renamed.output.find("\r\n-- Success\r\n-- No keeper is running"), std::string::npos) << renamed.output;
    EXPECT_EQ(picked.title(), title);
    EXPECT_EQ(other.title(), token + L"-Other");

    // Written in the file's own encoding, after every byte it had.
    const std::string after = bytesOf(ruleFile);
    ASSERT_TRUE(after.starts_with(before));
    EXPECT_NE(after.find(utf16le(L"\r\n[" + title + L"]\r\n")), std::string::npos);
    EXPECT_NE(after.find(utf16le(L"\r\ntitle=" + token + L"-Picked\r\n")), std::string::npos)
        << "its twin of the same process and class is told apart by the title alone";
    EXPECT_NE(after.find(utf16le(L"\r\nsettitle=" + title + L"\r\n")), std::string::npos);

    // A plain run of the file gives it the same title, and the other none.
    const ProcessResult run = runPumping(tool.executable(), L"", tool.directory());
    EXPECT_NE(run.output.find("-- Success"), std::string::npos) << run.output;
    EXPECT_EQ(picked.title(), title);
    EXPECT_EQ(other.title(), token + L"-Other");

    const ProcessResult forgotten =
        runPumping(tool.executable(), L"/RENAME /WINDOW " + handleText(picked.handle()) + L" \"\"", tool.directory());
    EXPECT_EQ(forgotten.exitCode, 0u) << forgotten.output;
    EXPECT_EQ(bytesOf(ruleFile), before);
    EXPECT_EQ(picked.title(), token + L"-Picked");
}

}  // namespace
}  // namespace quelvane::win32test::rename_command_end_to_end_test
