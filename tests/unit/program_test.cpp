// The program: banner, dispatch on the first argument, list mode, write failures.
#include "tool/program/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <ostream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/text_encoding.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/test_desktop.h"
#include "tool/program/help.h"
#include "tool/rules/rule_file.h"

namespace quelvane::program_test {
namespace {

using testing::RecordingLineWriter;
using testing::TestDesktop;

#ifdef _WIN32
const std::filesystem::path kExecutable = L"C:\\Tools\\quelvane.exe";
#else
const std::filesystem::path kExecutable = "/opt/tools/quelvane";
#endif

const std::u16string kHeader = u"Window List (Entries => [EXE] - TITLE - {CLASS})";
const std::u16string kUnknownOption = u"Unknown option - Use /list to get a list of windows";
const std::u16string kSeeHelp = u" - quelvane /? lists the options";

class ProgramTest : public ::testing::Test {
protected:
    int run(std::vector<std::u16string> someArguments) { return runProgram(someArguments, kExecutable, desktop, output); }

    TestDesktop desktop;
    RecordingLineWriter output;
};

TEST_F(ProgramTest, ListModeWritesTheCatalogueInKeyOrder) {
    desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    desktop.add(u"", u"Nobody's", u"Orphan");
    desktop.add(u"calc.exe", u"", u"CalcFrame");
    desktop.add(u"calc.exe", u"100%s", u"Pct");
    desktop.add(u"tool.exe", u"Palette", u"Tool", platform::memory::kToolWindow);
    EXPECT_EQ(run({u"/LIST"}), 0);
    EXPECT_EQ(output.lines(), (std::vector<std::u16string>{
                                  std::u16string(kBanner),
                                  u"Finding windows...",
                                  kHeader,
                                  u"[] - Nobody's - {Orphan}",
                                  u"[calc.exe] - (untitled) - {CalcFrame}",
                                  u"[calc.exe] - 100%s - {Pct}",
                                  u"[notepad.exe] - Untitled - Notepad - {Notepad}",
                              }));
    EXPECT_TRUE(kBanner.starts_with(u"Quelvane - Version 1.0"));
}

TEST_F(ProgramTest, ListModeShowsWindowTextsEscapedOneLinePerWindow) {
    desktop.add(u"evil\x1B[2J.exe", u"Notes\n[firefox-esr] - Bank login\r", u"Cls\u202E");
    EXPECT_EQ(run({u"/LIST"}), 0);
    EXPECT_EQ(output.lines(), (std::vector<std::u16string>{
                                  std::u16string(kBanner),
                                  u"Finding windows...",
                                  kHeader,
                                  u"[evil\\e[2J.exe] - Notes\\n[firefox-esr] - Bank login\\r - {Cls\\u202E}",
                              }));
}

TEST_F(ProgramTest, FirstArgumentSelectsTheMode) {
    desktop.add(u"a.exe", u"Only", u"C");
    struct Case {
        std::vector<std::u16string> arguments;
        std::vector<std::u16string> afterBanner;
    };
    const Case cases[] = {
        {{u"/list"}, {kHeader, u"[a.exe] - Only - {C}"}},
        {{u"/List"}, {kHeader, u"[a.exe] - Only - {C}"}},
        {{u"/list", u"extra", u"words"}, {kHeader, u"[a.exe] - Only - {C}"}},
        {{u"-list"}, {kUnknownOption, u"** Unknown option '-list' (the option is /LIST)" + kSeeHelp}},
        {{u"list"}, {kUnknownOption, u"** Unknown option 'list' (the option is /LIST)" + kSeeHelp}},
        // dotless i is not an ASCII letter
        {{u"/l\u0131st"}, {kUnknownOption, u"** Unknown option '/l\u0131st'" + kSeeHelp}},
        {{u""}, {kUnknownOption, u"** Unknown option ''" + kSeeHelp}},
        {{u"/x", u"/list"}, {kUnknownOption, u"** Unknown option '/x'" + kSeeHelp}},
        {{u"/jsonx"}, {kUnknownOption, u"** Unknown option '/jsonx'" + kSeeHelp}},
        {{u"json"}, {kUnknownOption, u"** Unknown option 'json' (the option is /JSON)" + kSeeHelp}},
        // Two modes at once, or what a mode does not take: neither runs.
        {{u"/LIST", u"/CHECK"},
         {kUnknownOption, u"** Unknown option '/CHECK' after /LIST: one option at a time" + kSeeHelp}},
        {{u"/WATCH", u"now"}, {kUnknownOption, u"** /WATCH takes no argument, not 'now'" + kSeeHelp}},
        {{u"/RESTORE", u"now"}, {kUnknownOption, u"** /RESTORE takes no argument, not 'now'" + kSeeHelp}},
        {{u"/CHECK", u"a.ini", u"b.ini"},
         {kUnknownOption, u"** /CHECK takes one rule file, not also 'b.ini'" + kSeeHelp}},
    };
    for (const Case& c : cases) {
        RecordingLineWriter lines;
        const int enumerationsBefore = desktop.enumerations();
        // A mistyped option in a script or a unit file must not look like success.
        EXPECT_EQ(runProgram(c.arguments, kExecutable, desktop, lines), c.afterBanner.front() == kUnknownOption ? 2 : 0);
        std::vector<std::u16string> expected{std::u16string(kBanner), u"Finding windows..."};
        expected.insert(expected.end(), c.afterBanner.begin(), c.afterBanner.end());
        EXPECT_EQ(lines.lines(), expected) << "case " << (&c - cases);
        EXPECT_EQ(desktop.enumerations(), enumerationsBefore + 1) << "the catalogue is built in every mode";
    }
}

TEST_F(ProgramTest, HelpFollowsTheBannerAndNeedsNoDesktop) {
    std::vector<std::u16string> expected{std::u16string(kBanner)};
    const std::vector<std::u16string> help =
        helpLines(locateRuleFile(kExecutable.parent_path()), kExecutable.parent_path());
    expected.insert(expected.end(), help.begin(), help.end());
    int opened = 0;
    const auto noDesktop = [&opened]() -> platform::Desktop& {
        ++opened;
        throw platform::DesktopUnavailable("Cannot open an X display: DISPLAY is not set");
    };
    for (const std::u16string option : {u"/?", u"-h", u"--help"}) {
        RecordingLineWriter lines;
        EXPECT_EQ(runProgram({option, u"/LIST"}, kExecutable, noDesktop, lines), 0);
        EXPECT_EQ(lines.lines(), expected);
    }
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(kBanner.starts_with(u"Quelvane - Version " QUELVANE_VERSION " - "));
}

// The version line alone: what a script or a package manager reads.
TEST_F(ProgramTest, VersionWritesTheBannerAloneAndNeedsNoDesktop) {
    int opened = 0;
    const auto noDesktop = [&opened]() -> platform::Desktop& {
        ++opened;
        throw platform::DesktopUnavailable("Cannot open an X display: DISPLAY is not set");
    };
    for (const std::u16string option : {u"/VERSION", u"/version", u"--version", u"--Version"}) {
        RecordingLineWriter lines;
        EXPECT_EQ(runProgram({option}, kExecutable, noDesktop, lines), 0);
        EXPECT_EQ(lines.lines(), (std::vector<std::u16string>{std::u16string(kBanner)}));
    }
    EXPECT_EQ(opened, 0);
}

TEST_F(ProgramTest, HelpWithoutTheExecutablesPathSaysWhyNoRuleFileIsNamed) {
    const ExecutablePathSource noPath = []() -> std::filesystem::path {
        throw std::system_error(ENOENT, std::generic_category(), "readlink /proc/self/exe");
    };
    RecordingLineWriter lines;
    EXPECT_EQ(runProgram({u"/?"}, noPath, desktop, lines), 0);
    std::vector<std::u16string> expected{std::u16string(kBanner)};
    const std::vector<std::u16string> help = helpLines(
        u"could not find the application directory - readlink /proc/self/exe: No such file or directory");
    expected.insert(expected.end(), help.begin(), help.end());
    EXPECT_EQ(lines.lines(), expected);
    EXPECT_NE(std::find(help.begin(), help.end(),
                        u"Rule file: not known - could not find the application directory - readlink /proc/self/exe: "
                        u"No such file or directory"),
              help.end());
}

TEST_F(ProgramTest, EmptyCatalogueListsOnlyTheHeader) {
    desktop.add(u"a.exe", u"Child", u"C", platform::memory::kChildWindow);
    EXPECT_EQ(run({u"/list"}), 0);
    EXPECT_EQ(output.lines(),
              (std::vector<std::u16string>{std::u16string(kBanner), u"Finding windows...", kHeader}));
}

TEST_F(ProgramTest, AFailedWriteEndsTheRunAtOnce) {
    desktop.add(u"a.exe", u"One", u"C");
    desktop.add(u"b.exe", u"Two", u"C");
    for (std::size_t failing = 0; failing < 5; ++failing) {
        RecordingLineWriter lines;
        lines.failFromLine(failing);
        EXPECT_THROW(runProgram({u"/list"}, kExecutable, desktop, lines), std::system_error) << failing;
        EXPECT_EQ(lines.lines().size(), failing);
    }
}

// The JSON document parsed back: one entry per visited window.
struct JsonEntry {
    std::string handle;
    std::optional<std::uint32_t> pid;
    std::string exe;
    std::optional<std::string> host;
    std::string title, windowClass;
    bool catalogued = false;
    std::optional<std::string> reason;
    std::string cmdline{};
    std::optional<std::string> cmdlineUnreadable{};
    bool visible = true;
    std::string cloaked = "(none given)";  // "null" for null
    std::string instance{}, role{};
    bool operator==(const JsonEntry&) const = default;
    friend void PrintTo(const JsonEntry& anEntry, std::ostream* aStream) {
        *aStream << "{" << anEntry.handle << ", " << (anEntry.pid ? std::to_string(*anEntry.pid) : "null") << ", "
                 << anEntry.exe << ", " << anEntry.host.value_or("null") << ", " << anEntry.title << ", " << anEntry.windowClass << ", " << anEntry.catalogued
                 << ", " << anEntry.reason.value_or("null") << ", " << anEntry.cmdline << ", "
                 << anEntry.cmdlineUnreadable.value_or("null") << ", " << anEntry.visible << ", " << anEntry.cloaked << "}";
    }
};

std::string hexHandle(platform::WindowHandle aHandle) {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(aHandle));
    return text;
}

std::vector<JsonEntry> parseWindowList(const std::string& aDocument) {
    const nlohmann::json document = nlohmann::json::parse(aDocument);
    EXPECT_TRUE(document.is_object());
    EXPECT_EQ(document.size(), 1u) << "only \"windows\"";
    std::vector<JsonEntry> entries;
    for (const nlohmann::json& window : document.at("windows")) {
        EXPECT_EQ(window.size(), window.contains("cloaked") ? 14u : 13u) << window.dump();
        JsonEntry entry;
        entry.handle = window.at("handle").get<std::string>();
        if (!window.at("pid").is_null()) entry.pid = window.at("pid").get<std::uint32_t>();
        entry.exe = window.at("exe").get<std::string>();
        if (!window.at("host").is_null()) entry.host = window.at("host").get<std::string>();
        entry.title = window.at("title").get<std::string>();
        entry.windowClass = window.at("class").get<std::string>();
        entry.instance = window.at("instance").get<std::string>();
        entry.role = window.at("role").get<std::string>();
        entry.catalogued = window.at("catalogued").get<bool>();
        if (!window.at("reason").is_null()) entry.reason = window.at("reason").get<std::string>();
        entry.cmdline = window.at("cmdline").get<std::string>();
        if (!window.at("cmdlineUnreadable").is_null()) {
            entry.cmdlineUnreadable = window.at("cmdlineUnreadable").get<std::string>();
        }
        entry.visible = window.at("visible").get<bool>();
        if (window.contains("cloaked")) {
            entry.cloaked = window.at("cloaked").is_null() ? "null" : window.at("cloaked").get<std::string>();
        }
        entries.push_back(entry);
    }
    return entries;
}

TEST_F(ProgramTest, JsonListsEveryVisitedWindowAndWhyItIsLeftOut) {
    const auto notepad = desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    const auto child = desktop.add(u"a.exe", u"Child", u"C", platform::memory::kChildWindow);
    const auto twinA = desktop.add(u"t.exe", u"Twin", u"Frame");
    const auto calc = desktop.add(u"calc.exe", u"", u"CalcFrame");
    desktop.setVisibleByApp(calc, false);
    const auto tool = desktop.add(u"a.exe", u"Palette", u"Tool", platform::memory::kToolWindow);
    const auto gone = desktop.add(u"g.exe", u"Gone", u"Frame");
    desktop.vanishAfterReads(gone, 0);
    const auto twinB = desktop.add(u"t.exe", u"TWIN", u"frame");
    const auto noProcess = desktop.addWindow({u"Line\nbreak \x1b[2J \"quoted\" \\ \xD800 \U0001F600", u"Odd", 0, {}});
    // An app framed by a host process: named by the app's process, the host said apart.
    const std::uint32_t appPid = desktop.processOf(u"CalculatorApp.exe");
    const auto hosted = desktop.addWindow(
        {u"Calculator", u"ApplicationFrameWindow", appPid, {}, desktop.processOf(u"ApplicationFrameHost.exe"), true,
         platform::WindowFacts::Cloaked::app});
    const auto shown = desktop.addWindow({u"Shown", u"Plain", appPid, {}, 0, true, platform::WindowFacts::Cloaked::none});
    const std::uint32_t notepadPid = desktop.processOf(u"notepad.exe");
    const std::uint32_t twinPid = desktop.processOf(u"t.exe");
    const std::uint32_t aPid = desktop.processOf(u"a.exe");
    // How each was started, or why that cannot be read.
    desktop.setCommandLine(notepadPid, {u"notepad.exe C:\\proj1\\notes.txt", u""});
    desktop.setCommandLine(aPid, {u"", u"access denied"});
    // A framed app's is its own process's, not the host's.
    desktop.setCommandLine(appPid, {u"CalculatorApp.exe -ServerName:App.AppX", u""});
    desktop.setCommandLine(desktop.processOf(u"ApplicationFrameHost.exe"), {u"ApplicationFrameHost.exe -Embedding", u""});

    {
        RecordingLineWriter out;
        EXPECT_EQ(runProgram({u"/JSON"}, kExecutable, desktop, out), 0);
        EXPECT_EQ(out.lines(), std::vector<std::u16string>{}) << "no banner, no progress";
        ASSERT_TRUE(out.bytes().ends_with("}\n"));
        EXPECT_EQ(out.bytes().find('\r'), std::string::npos);
        EXPECT_EQ(parseWindowList(out.bytes()),
                  (std::vector<JsonEntry>{
                      // Catalogued, by key: "|Line...", calc, the hosted app, notepad.
                      {hexHandle(noProcess), std::nullopt, "", std::nullopt, "Line\nbreak \x1b[2J \"quoted\" \\ \xEF\xBF\xBD \xF0\x9F\x98\x80",
                       "Odd", true, std::nullopt},
                      // Hidden: listed all the same, and said so.
                      {hexHandle(calc), desktop.processOf(u"calc.exe"), "calc.exe", std::nullopt, "(untitled)",
                       "CalcFrame", true, std::nullopt, "", std::nullopt, false},
                      // Cloaked (a desktop that cloaks windows says so of each, null for none).
                      {hexHandle(hosted), appPid, "CalculatorApp.exe", "ApplicationFrameHost.exe", "Calculator",
                       "ApplicationFrameWindow", true, std::nullopt, "CalculatorApp.exe -ServerName:App.AppX",
                       std::nullopt, true, "app"},
                      {hexHandle(shown), appPid, "CalculatorApp.exe", std::nullopt, "Shown", "Plain", true, std::nullopt,
                       "CalculatorApp.exe -ServerName:App.AppX", std::nullopt, true, "null"},
                      {hexHandle(notepad), notepadPid, "notepad.exe", std::nullopt, "Untitled - Notepad", "Notepad",
                       true, std::nullopt, "notepad.exe C:\\proj1\\notes.txt"},
                      // The rest, in enumeration order.
                      {hexHandle(child), aPid, "a.exe", std::nullopt, "Child", "C", false, "child", "",
                       "access denied"},
                      {hexHandle(twinA), twinPid, "t.exe", std::nullopt, "Twin", "Frame", false, "ambiguous"},
                      {hexHandle(tool), aPid, "a.exe", std::nullopt, "Palette", "Tool", false, "tool", "",
                       "access denied"},
                      {hexHandle(gone), std::nullopt, "", std::nullopt, "", "", false, "gone", "", std::nullopt, false},
                      {hexHandle(twinB), twinPid, "t.exe", std::nullopt, "TWIN", "frame", false, "ambiguous"},
                  }));
    }
    for (const std::u16string option : {u"/json", u"/Json"}) {
        RecordingLineWriter out;
        EXPECT_EQ(runProgram({option}, kExecutable, desktop, out), 0);
        EXPECT_EQ(out.lines(), std::vector<std::u16string>{});
        EXPECT_EQ(parseWindowList(out.bytes()).size(), 9u) << "the gone window is gone for good";
    }
    EXPECT_EQ(desktop.commandLineReads(aPid), 3) << "once per process per run, for its two windows";
}

TEST_F(ProgramTest, JsonOfAnEmptyDesktopIsAnEmptyList) {
    EXPECT_EQ(run({u"/json"}), 0);
    EXPECT_EQ(output.lines(), std::vector<std::u16string>{});
    EXPECT_EQ(nlohmann::json::parse(output.bytes()), nlohmann::json::parse(R"({"windows": []})"));
}

TEST_F(ProgramTest, AFailedJsonWriteEndsTheRun) {
    desktop.add(u"a.exe", u"One", u"C");
    output.failFromLine(0);
    EXPECT_THROW(run({u"/JSON"}), std::system_error);
}

TEST_F(ProgramTest, WithoutADesktopTheBannerComesFirstThenTheReportAndStatus1) {
    for (const std::vector<std::u16string>& arguments :
         {std::vector<std::u16string>{u"/list"}, std::vector<std::u16string>{}, std::vector<std::u16string>{u"-x"}}) {
        RecordingLineWriter lines;
        const auto noDesktop = []() -> platform::Desktop& {
            throw platform::DesktopUnavailable("Cannot open an X display: DISPLAY is not set");
        };
        EXPECT_EQ(runProgram(arguments, kExecutable, noDesktop, lines), 1);
        EXPECT_EQ(lines.lines(), (std::vector<std::u16string>{std::u16string(kBanner), u"Finding windows...",
                                                              u"** Cannot open an X display: DISPLAY is not set"}));
    }
}

// DISPLAY is anybody's text: quoted in the report, it can neither break
// the line nor drive the terminal.
TEST_F(ProgramTest, AReportQuotingTheEnvironmentIsShownAsWindowTextsAre) {
    RecordingLineWriter lines;
    const auto noDesktop = []() -> platform::Desktop& {
        throw platform::DesktopUnavailable("Cannot open X display \":1\nforged\x1B[31m\": no such display");
    };
    EXPECT_EQ(runProgram({u"/list"}, kExecutable, noDesktop, lines), 1);
    EXPECT_EQ(lines.lines(), (std::vector<std::u16string>{std::u16string(kBanner), u"Finding windows...",
                                                          u"** Cannot open X display \":1\\nforged\\e[31m\": no such display"}));
}

TEST_F(ProgramTest, ADesktopLostDuringTheRunEndsItWithTheReportAndStatus1) {
    desktop.add(u"a.exe", u"One", u"C");
    desktop.onEnumerate([](platform::WindowHandle) { throw platform::DesktopUnavailable("The desktop went away"); });
    EXPECT_EQ(run({u"/list"}), 1);
    EXPECT_EQ(output.lines(), (std::vector<std::u16string>{std::u16string(kBanner), u"Finding windows...",
                                                           u"** The desktop went away"}));
}

TEST_F(ProgramTest, WithJsonAnUnreachableDesktopLeavesStandardOutputEmpty) {
    // The caller reports it on standard error; standard output stays one
    // JSON document or nothing.
    const auto noDesktop = []() -> platform::Desktop& {
        throw platform::DesktopUnavailable("Cannot open an X display: DISPLAY is not set");
    };
    EXPECT_THROW(runProgram({u"/JSON"}, kExecutable, noDesktop, output), platform::DesktopUnavailable);
    desktop.onEnumerate([](platform::WindowHandle) { throw platform::DesktopUnavailable("The desktop went away"); });
    desktop.add(u"a.exe", u"One", u"C");
    EXPECT_THROW(run({u"/json"}), platform::DesktopUnavailable);
    EXPECT_EQ(output.lines(), std::vector<std::u16string>{});
    EXPECT_EQ(output.bytes(), "");
}

TEST_F(ProgramTest, OnlyRuleModeNeedsTheExecutablesPath) {
    desktop.add(u"a.exe", u"Only", u"C");
    int asked = 0;
    const ExecutablePathSource unknown = [&]() -> std::filesystem::path {
        ++asked;
        throw std::system_error(ENOENT, std::generic_category(), "readlink /proc/self/exe");
    };
    struct Case {
        std::vector<std::u16string> arguments;
        std::vector<std::u16string> afterBanner;
    };
    const Case cases[] = {
        {{u"/list"}, {kHeader, u"[a.exe] - Only - {C}"}},
        {{u"/other"}, {kUnknownOption, u"** Unknown option '/other'" + kSeeHelp}},
        {{}, {u"** Could not find the application directory - readlink /proc/self/exe: " +
              platform::fromUtf8(std::make_error_code(std::errc::no_such_file_or_directory).message())}},
    };
    for (const Case& c : cases) {
        RecordingLineWriter lines;
        EXPECT_EQ(runProgram(c.arguments, unknown, desktop, lines), c.afterBanner.front() == kUnknownOption ? 2 : 0);
        std::vector<std::u16string> expected{std::u16string(kBanner), u"Finding windows..."};
        expected.insert(expected.end(), c.afterBanner.begin(), c.afterBanner.end());
        EXPECT_EQ(lines.lines(), expected) << "case " << (&c - cases);
    }
    EXPECT_EQ(asked, 1) << "asked in rule mode only";
}

TEST(RuleFilePath, IsQuelvaneIniInTheExecutablesDirectory) {
    const auto ruleFileBeside = [](const std::filesystem::path& anExecutable) {
        return ruleFilePath(anExecutable.parent_path());
    };
#ifdef _WIN32
    EXPECT_EQ(ruleFileBeside(L"C:\\Tools\\bin\\quelvane.exe"), std::filesystem::path(L"C:\\Tools\\bin\\quelvane.ini"));
    EXPECT_EQ(ruleFileBeside(L"Z:/work/build/quelvane.exe").native(), L"Z:/work/build\\quelvane.ini");
    EXPECT_EQ(ruleFileBeside(L"C:quelvane.exe").native(), L"C:quelvane.ini");
    EXPECT_EQ(ruleFileBeside(L"C:\\caf\u00e9 \u65e5\xD800\\quelvane.exe").native(), L"C:\\caf\u00e9 \u65e5\xD800\\quelvane.ini");
#else
    EXPECT_EQ(ruleFileBeside("/opt/tools/quelvane").native(), "/opt/tools/quelvane.ini");
    EXPECT_EQ(ruleFileBeside("/quelvane").native(), "/quelvane.ini");
    EXPECT_EQ(ruleFileBeside("/odd\\name/quelvane").native(), "/odd\\name/quelvane.ini");
    // The bytes the system gave, whether or not they are UTF-8.
    EXPECT_EQ(ruleFileBeside("/tmp/caf\xE9/quelvane").native(), "/tmp/caf\xE9/quelvane.ini");
#endif
    EXPECT_EQ(ruleFileBeside("quelvane").native(), std::filesystem::path("quelvane.ini").native());
}

}  // namespace
}  // namespace quelvane::program_test
