// quelvane.exe's /CHECK reads a rule file as the run reads it: a file without
// a byte-order mark in the ANSI code page, as the profile service does. Text
// saved as UTF-8 without a mark (Notepad's default) is said, and previewed as
// the run will set it; under a double-byte code page, a trail byte that is
// "]" ends no header.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/output_lines.h"
#include "tests/win32/test_windows.h"

namespace quelvane::win32test::rule_file_encoding_end_to_end_test {
namespace {

using quelvane::testing::splitLines;

class RuleFileEncoding : public ::testing::Test {
protected:
    const std::wstring token = L"QvEnc" + std::to_wstring(GetCurrentProcessId());
    const std::string t = toAnsi(token);
    const std::string exe = toAnsi(ownExeName());
    std::vector<std::unique_ptr<OwnedWindow>> windows;
    const ToolCopy tool{toolUnderTest()};
    const std::filesystem::path ruleFile = tool.directory() / L"quelvane.ini";

    OwnedWindow& add(const std::wstring& aTitle) {
        windows.push_back(std::make_unique<OwnedWindow>(L"QvE2E.Frame", token + aTitle, WS_OVERLAPPEDWINDOW, 0));
        return *windows.back();
    }
    void writeRules(const std::string& someBytes) const { std::ofstream(ruleFile, std::ios::binary) << someBytes; }

    // The lines after the banner and "Finding windows...", and the exit code.
    std::pair<DWORD, std::vector<std::string>> run(const std::wstring& someArguments) const {
        const ProcessResult result = runPumping(tool.executable(), someArguments, tool.directory());
        std::vector<std::string> lines = splitLines(result.output, "\r\n");
        EXPECT_GE(lines.size(), 2u) << result.output << result.errors;
        if (lines.size() >= 2) lines.erase(lines.begin(), lines.begin() + 2);
        return {result.exitCode, lines};
    }
    std::string wouldRename(const std::wstring& aTitle, const std::wstring& aNewTitle) const {
        return "-- Would rename [" + exe + "] - " + t + toAnsi(aTitle) + " - {QvE2E.Frame} to '" + toAnsi(aNewTitle) +
               "'";
    }
};

// Any code page but UTF-8: what Notepad saves as "UTF-8" reads otherwise.
TEST_F(RuleFileEncoding, Utf8WithoutAMarkIsSaidAndPreviewedAsTheRunSetsIt) {
    ASSERT_NE(GetACP(), static_cast<UINT>(CP_UTF8));
    OwnedWindow& ledger = add(L"-Ledger");
    const std::string rules = "[Ledger]\r\nexe=" + exe + "\r\ntitle=" + t + "-Ledger\r\nsettitle=R\xC3\xA9gistre\r\n";
    // As the code page reads the two bytes of the "é" in UTF-8.
    const std::wstring asRead = [] {
        const std::string bytes = "R\xC3\xA9gistre";
        std::wstring text(bytes.size(), L'\0');
        const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                                               static_cast<int>(text.size()));
        text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
        return text;
    }();
    ASSERT_NE(asRead, L"R\u00E9gistre");

    writeRules(rules);
    const auto check = run(L"/CHECK");
    EXPECT_EQ(check.first, 1u);
    EXPECT_EQ(check.second,
              (std::vector<std::string>{
                  "Checking rule file " + toAnsi(ruleFile.wstring()),
                  "** Line 4 is UTF-8, but a rule file without a byte-order mark is read in the ANSI code page (" +
                      std::to_string(GetACP()) + "): 'settitle=" + toAnsi(L"R\u00E9gistre") + "' reads as 'settitle=" +
                      toAnsi(asRead) +
                      "' - save the file as \"UTF-8 with BOM\" or \"UTF-16 LE\" (Notepad: File, Save as, Encoding)",
                  "Processing Ledger", wouldRename(L"-Ledger", asRead), "-- 1 problem found"}));
    EXPECT_EQ(ledger.title(), token + L"-Ledger") << "nothing renamed";
    EXPECT_EQ(run(L"").first, 0u);
    EXPECT_EQ(ledger.title(), asRead) << "the run sets what the check showed";

    // Saved with the mark, it reads as written: nothing to say.
    OwnedWindow& marked = add(L"-Marked");
    writeRules("\xEF\xBB\xBF[Marked]\r\nexe=" + exe + "\r\ntitle=" + t + "-Marked\r\nsettitle=R\xC3\xA9gistre\r\n");
    const auto markedCheck = run(L"/CHECK");
    EXPECT_EQ(markedCheck.first, 0u);
    EXPECT_EQ(markedCheck.second, (std::vector<std::string>{"Checking rule file " + toAnsi(ruleFile.wstring()),
                                                            "Processing Marked",
                                                            wouldRename(L"-Marked", L"R\u00E9gistre"),
                                                            "-- No problem found"}));
    EXPECT_EQ(run(L"").first, 0u);
    EXPECT_EQ(marked.title(), L"R\u00E9gistre");
}

// The profile service reads files alone: /CHECK hands it a copy of the bytes
// it read, in the temporary folder. Where none can be made, it says so, and
// fails, rather than read the file a second time.
TEST_F(RuleFileEncoding, NoCopyForTheReaderIsSaidAndFails) {
    add(L"-Copy");
    writeRules("[Copy]\r\nexe=" + exe + "\r\nsettitle=C\r\n");
    const std::wstring missing = (tool.directory() / L"no such folder").wstring() + L"\\";
    wchar_t previous[MAX_PATH + 1] = {};
    const DWORD previousLength = GetEnvironmentVariableW(L"TMP", previous, MAX_PATH + 1);
    SetEnvironmentVariableW(L"TMP", missing.c_str());
    const auto check = run(L"/CHECK");
    SetEnvironmentVariableW(L"TMP", previousLength > 0 ? previous : nullptr);
    EXPECT_EQ(check.first, 1u);
    ASSERT_EQ(check.second.size(), 2u);
    EXPECT_EQ(check.second[0], "Checking rule file " + toAnsi(ruleFile.wstring()));
    EXPECT_TRUE(check.second[1].starts_with("** Could not check " + toAnsi(ruleFile.wstring()) +
                                            ": the copy of it the reader reads could not be made in the temporary "
                                            "folder - "))
        << check.second[1];
}

// Run with the ANSI code page 932 (Shift JIS) alone: a character's second
// byte may be "]", which UTF-8 would take for the end of the header.
TEST_F(RuleFileEncoding, CodePage932TrailByteEndsNoHeader) {
    ASSERT_EQ(GetACP(), 932u) << "this case runs under a Japanese locale (LC_ALL=ja_JP.UTF-8)";
    OwnedWindow& first = add(L"-First");
    OwnedWindow& second = add(L"-Second");
    // 0x83 0x5D is one character, U+30BE.
    writeRules("[First]\r\nexe=" + exe + "\r\ntitle=" + t + "-First\r\nsettitle=One\r\n[Second\x83]\r\nexe=" + exe +
               "\r\ntitle=" + t + "-Second\r\nsettitle=Two\r\n");
    const auto check = run(L"/CHECK");
    EXPECT_EQ(check.first, 1u);
    const std::string repeats = " in section [First] repeats line ";
    EXPECT_EQ(check.second,
              (std::vector<std::string>{
                  "Checking rule file " + toAnsi(ruleFile.wstring()), "Processing First",
                  wouldRename(L"-First", L"One"),
                  "** Line 5 is neither a section header, a key=value pair, a comment nor blank: '" +
                      toAnsi(L"[Second\u30BE") + "' - a section header ends with ']'",
                  "** Key 'exe' at line 6" + repeats + "2: the first one counts",
                  "** Key 'title' at line 7" + repeats + "3: the first one counts",
                  "** Key 'settitle' at line 8" + repeats + "4: the first one counts", "-- 4 problems found"}));
    EXPECT_EQ(run(L"").first, 0u);
    EXPECT_EQ(first.title(), L"One");
    EXPECT_EQ(second.title(), token + L"-Second") << "the run read one section, as the check said";
}

}  // namespace
}  // namespace quelvane::win32test::rule_file_encoding_end_to_end_test
