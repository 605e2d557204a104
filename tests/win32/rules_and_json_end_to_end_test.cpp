// quelvane.exe against real windows of this process: wildcard rules and the
// matched window's texts in a new title, and /JSON read by Python's json.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/output_lines.h"
#include "tests/win32/test_windows.h"

namespace quelvane::win32test::rules_and_json_end_to_end_test {
namespace {

using quelvane::testing::splitLines;

class RulesAndJsonEndToEnd : public ::testing::Test {
protected:
    // Titles begin with a token of this run, to tell them from other windows.
    const std::wstring token = L"QvE2E" + std::to_wstring(GetCurrentProcessId());
    // Kept in the order of creation; the tests use the index to say which window they mean.
    std::vector<std::unique_ptr<OwnedWindow>> windows;

    // WS_VISIBLE is not among the styles, so these windows stay hidden; the JSON test counts on
    // that in its expected rows.
    HWND add(const std::wstring& aTitle, DWORD anExStyle = 0, const std::wstring& aClass = L"QvE2E.Frame") {
        windows.push_back(std::make_unique<OwnedWindow>(aClass, aTitle, WS_OVERLAPPEDWINDOW, anExStyle));
        return windows.back()->handle();
    }
};

TEST_F(RulesAndJsonEndToEnd, WildcardRulesAndPlaceholdersRenameRealWindows) {
    // The [Mail] pattern "-inbox* - mail" fits this title with the star standing for " (3)" and
    // case ignored. Under match=exact the star in [Exact] is an ordinary character, so "-Inbox*"
    // finds nothing.
    add(token + L"-Inbox (3) - Mail");
    add(token + L"-report-v12.docx - Word", 0, L"QvE2E.Word");
    add(token + L"-report-v1.docx - Word", 0, L"QvE2E.Word");
    const std::string t = toAnsi(token);
    const ToolCopy tool(toolUnderTest());
    std::ofstream(tool.directory() / L"quelvane.ini", std::ios::binary)
        << "[_default]\r\nexe=" << toAnsi(ownExeName()) << "\r\nmatch=wildcard\r\n"
        << "[Mail]\r\ntitle=" << t << "-inbox* - mail\r\nsettitle=[PROD] %title%\r\n"
        << "[Word]\r\ntitle=" << t << "-report-v??.docx - Word\r\nsettitle=%EXE% | %class% | %Title% | 100%\r\n"
        << "[Exact]\r\nmatch=exact\r\ntitle=" << t << "-Inbox*\r\nsettitle=never\r\n"
        << "[Bad]\r\nmatch=glob\r\ntitle=x\r\nsettitle=never\r\n";
    const ProcessResult result = runPumping(tool.executable(), L"", tool.directory());
    ASSERT_EQ(result.exitCode, 0u) << result.errors;
    const std::vector<std::string> lines = splitLines(result.output, "\r\n");
    // Guards the begin() + 2 below, which skips the banner and the progress line and would run
    // past the end of a shorter list.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"Processing Mail", "-- Success", "Processing Word", "-- Success",
                                        "Processing Exact", "** Could not find window for this section",
                                        "Processing Bad", "** Unknown match mode 'glob' for section"}))
        << result.output;
    EXPECT_EQ(windows[0]->title(), L"[PROD] " + token + L"-Inbox (3) - Mail");
    // Placeholder names work in any case (%EXE%, %class%, %Title%), and the lone percent sign
    // after 100 stays as it is.
    EXPECT_EQ(windows[1]->title(), ownExeName() + L" | QvE2E.Word | " + token + L"-report-v12.docx - Word | 100%");
    EXPECT_EQ(windows[2]->title(), token + L"-report-v1.docx - Word");
}

// /CHECK says what a run would do with real windows and renames none; the
// run then does just that.
TEST_F(RulesAndJsonEndToEnd, CheckSaysWhatARunWouldDoAndRenamesNothing) {
    // "-? - prod" fits this window and the next but not "-Staging". With windows=all both are
    // renamed, and %n% numbers them 1 and 2.
    add(token + L"-A - prod");
    add(token + L"-B - prod");
    add(token + L"-Staging");
    const std::string t = toAnsi(token);
    const std::string exe = toAnsi(ownExeName());
    const ToolCopy tool(toolUnderTest());
    const std::string rules = "[Prod]\r\nexe=" + exe + "\r\nmatch=wildcard\r\ntitle=" + t +
                              "-? - prod\r\nwindows=all\r\nsettitle=PROD %n%\r\n";
    // Reads the titles anew at each call, in the order of creation, so that two snapshots can be
    // compared as a whole.
    const auto titles = [this] {
        std::vector<std::wstring> each;
        for (const auto& window : windows) each.push_back(window->title());
        return each;
    };
    const std::vector<std::wstring> before = titles();
    struct Case {
        std::string extra;  // lines after the rule
        std::vector<std::string> problems;
        DWORD status;
    };
    // The second case adds a misspelt key and an unclosed header. The status turns to 1, yet the
    // renames of the sound rule are still announced.
    const Case cases[] = {
        {"", {"-- No problem found"}, 0},
        {"titel=" + t + "-Staging\r\n[eyes\r\n",
         {"** Unknown key 'titel' at line 7 in section [Prod] - did you mean 'title'?",
          "** Line 8 is neither a section header, a key=value pair, a comment nor blank: '[eyes' - a section header "
          "ends with ']'",
          "-- 2 problems found"},
         1},
    };
    const std::filesystem::path ruleFile = tool.directory() / L"quelvane.ini";
    for (const Case& each : cases) {
        SCOPED_TRACE(each.extra);
        // Opening truncates the file, so nothing of the previous case is left in it.
        std::ofstream(ruleFile, std::ios::binary) << rules << each.extra;
        const ProcessResult check = runPumping(tool.executable(), L"/CHECK", tool.directory());
        EXPECT_EQ(check.exitCode, each.status) << check.errors;
        const std::vector<std::string> lines = splitLines(check.output, "\r\n");
        ASSERT_GE(lines.size(), 3u) << check.output;
        const std::string window = "-- Would rename [" + exe + "] - " + t;
        std::vector<std::string> expected{"Checking rule file " + toAnsi(ruleFile.wstring()), "Processing Prod",
                                          window + "-A - prod - {QvE2E.Frame} to 'PROD 1'",
                                          window + "-B - prod - {QvE2E.Frame} to 'PROD 2'"};
        // The problems come after all the "Would rename" lines, in the order of the lines they are
        // about.
        expected.insert(expected.end(), each.problems.begin(), each.problems.end());
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected) << check.output;
        EXPECT_EQ(titles(), before) << "nothing renamed";
    }
    // /CHECK PATH: a rule file elsewhere, this one clean.
    const std::filesystem::path elsewhere = tool.directory() / L"elsewhere.ini";
    std::ofstream(elsewhere, std::ios::binary) << rules;
    // The arguments are passed on as written, so the path brings its own quotes in case it holds a
    // space.
    const ProcessResult named = runPumping(tool.executable(), L"/check \"" + elsewhere.wstring() + L"\"", tool.directory());
    EXPECT_EQ(named.exitCode, 0u) << named.output;
    // at() throws when there are too few lines, so the test fails instead of reading past the end.
    EXPECT_EQ(splitLines(named.output, "\r\n").at(2), "Checking rule file " + toAnsi(elsewhere.wstring()));
    EXPECT_EQ(titles(), before) << "nothing renamed";

    // Written again without the faulty lines the last case left in the file. The run must then
    // give the windows the very numbers that /CHECK announced.
    std::ofstream(ruleFile, std::ios::binary) << rules;
    const ProcessResult run = runPumping(tool.executable(), L"", tool.directory());
    ASSERT_EQ(run.exitCode, 0u) << run.errors;
    EXPECT_EQ(titles(), (std::vector<std::wstring>{L"PROD 1", L"PROD 2", token + L"-Staging"}));
}

// Lower-case digits after "0x" without leading zeros, the form in which the parsed rows begin. 32
// characters are ample: "0x", at most 16 digits and the final zero make 19.
std::string hexHandle(HWND aWindow) {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(aWindow)));
    return text;
}

TEST_F(RulesAndJsonEndToEnd, JsonListsEveryWindowAndWhyItIsLeftOut) {
    const HWND plain = add(token + L"-Plain");
    const HWND tool = add(token + L"-Tool", WS_EX_TOOLWINDOW);
    const HWND twinA = add(token + L"-Twin");
    const HWND twinB = add(token + L"-Twin");
    const HWND child = add(token + L"-Child");
    // Set after creation because a window without a parent cannot be created with WS_CHILD.
    SetWindowLongPtrW(child, GWL_STYLE, WS_CHILD);
    // Beyond any ANSI code page, and a lone surrogate, which becomes U+FFFD.
    const std::wstring wide = token + L"-Caf\u00e9 \u041f\u0440\u0438 \u4e16 \"q\" \\ \x1b";
    const HWND unicode = add(wide);
    const HWND lone = add(token + L"-Lone \xD800!");

    const ToolCopy quelvane(toolUnderTest());
    const ProcessResult result = runPumping(quelvane.executable(), L"/json", quelvane.directory());
    ASSERT_EQ(result.exitCode, 0u) << result.errors;
    EXPECT_TRUE(result.output.starts_with("{")) << "no banner, no progress: " << result.output;
    EXPECT_EQ(result.output.find('\r'), std::string::npos) << "the bytes as written, no CR LF";

    // Lies in the tool's temporary directory, where runHostPython also puts its report, so both go
    // when the copy does.
    const auto file = quelvane.directory() / L"window-list.json";
    std::ofstream(file, std::ios::binary) << result.output;
    // The script parses the document with a real JSON reader and reports one row of tab-separated
    // fields per window. A document it rejects comes back as a non-zero exit code with the reason
    // in errors.
    const ProcessResult parsed = runHostPython(CHECK_WINDOW_LIST_JSON, file);
    ASSERT_EQ(parsed.exitCode, 0u) << parsed.errors << result.output;

    const std::string pid = std::to_string(GetCurrentProcessId());
    const std::string exe = toUtf8(ownExeName());
    // Builds the row expected for one window. aFlags fills two columns, whether the window is
    // listed and, if not, why: "true\tnull" or "false\ttool".
    const auto line = [&](HWND aWindow, const std::string& aTitle, const std::string& aFlags) {
        return hexHandle(aWindow) + "\t" + pid + "\t" + exe + "\tnull\t" + aTitle + "\tQvE2E.Frame\t" + aFlags +
               "\tfalse\tnull";  // not shown (no WS_VISIBLE); Wine cloaks nothing
    };
    const std::vector<HWND> own = {plain, tool, twinA, twinB, child, unicode, lone};
    std::vector<std::string> ownLines;  // in document order
    // The rows form the outer loop, so ownLines keeps the document's order and the order itself
    // can be checked.
    for (const std::string& entry : splitLines(parsed.output, "\n")) {
        for (const HWND window : own) {
            // The tab ends the handle; without it 0x1f would also fit a row that begins with
            // 0x1f0.
            if (entry.starts_with(hexHandle(window) + "\t")) ownLines.push_back(entry);
        }
    }
    const std::string t = toUtf8(token);
    // Checked first, so that a missing or repeated window is told apart from one in the wrong
    // place.
    ASSERT_EQ(ownLines.size(), own.size()) << parsed.output;
    // Catalogued first, by key; then the rest, in enumeration order (Win32
    // enumerates the newest window first).
    EXPECT_EQ(ownLines, (std::vector<std::string>{
                            line(unicode, toUtf8(wide), "true\tnull"),
                            line(lone, t + "-Lone \xEF\xBF\xBD!", "true\tnull"),
                            line(plain, t + "-Plain", "true\tnull"),
                            line(child, t + "-Child", "false\tchild"),
                            line(twinB, t + "-Twin", "false\tambiguous"),
                            line(twinA, t + "-Twin", "false\tambiguous"),
                            line(tool, t + "-Tool", "false\ttool"),
                        }));
}

}  // namespace
}  // namespace quelvane::win32test::rules_and_json_end_to_end_test
