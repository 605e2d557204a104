// Exclusions (notexe, nottitle, notclass, notcmdline): what a rule must not
// take, compared as the rule's criteria are, from its section or from the
// defaults section, applied to the in-memory desktop by a plain run.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_desktop.h"
#include "tests/support/watch_mode_fixture.h"
#include "tool/program/program.h"

namespace quelvane::exclusion_rule_test {
namespace {

using testing::RecordingLineWriter;
using testing::TempDirectory;
using testing::TestDesktop;
using Lines = std::vector<std::u16string>;

constexpr std::u16string_view kNotFound = u"** Could not find window for this section";

struct ExclusionCase {
    const char* name;
    std::string ruleFile;          // its one rule section is [S]; each rename is to "X"
    std::set<std::string> renamed;  // the windows that become "X"
    Lines outcome{};               // the lines after "Processing S"; one "-- Success" per window when empty
};

class ExclusionRules : public ::testing::TestWithParam<ExclusionCase> {
protected:
    ExclusionRules() {
        desktop.addProcess(10, u"firefox.exe");
        desktop.setCommandLine(10, {u"firefox -P work", u""});
        desktop.addProcess(11, u"firefox.exe");
        desktop.setCommandLine(11, {u"firefox --private-window", u""});
        windows["inbox"] = desktop.addWindow({u"Inbox - Mozilla Firefox", u"MozillaWindowClass", 10, {}});
        windows["private"] = desktop.addWindow({u"Private Browsing - Mozilla Firefox", u"MozillaWindowClass", 11, {}});
        windows["steam"] = desktop.add(u"steam.exe", u"Steam", u"SDL_app");
        windows["notepad"] = desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    }

    TempDirectory directory;
    TestDesktop desktop;
    std::map<std::string, platform::WindowHandle> windows;
};

TEST_P(ExclusionRules, TakeWhatEveryCriterionMatchesAndNoExclusionDoes) {
    const ExclusionCase& c = GetParam();
    directory.write("quelvane.ini", c.ruleFile);
    RecordingLineWriter output;
    ASSERT_EQ(runProgram({}, directory.path() / "quelvane", desktop, output), 0);
    const Lines lines(output.lines().begin() + 2, output.lines().end());
    Lines expected{u"Processing S"};
    if (c.outcome.empty()) {
        expected.insert(expected.end(), c.renamed.size(), u"-- Success");
    } else {
        expected.insert(expected.end(), c.outcome.begin(), c.outcome.end());
    }
    EXPECT_EQ(lines, expected);
    for (const auto& [name, handle] : windows) {
        if (c.renamed.count(name) != 0) {
            EXPECT_EQ(desktop.window(handle).spec.title, u"X") << name;
        } else {
            EXPECT_EQ(desktop.window(handle).titleChanges, 0) << name << " is left alone";
        }
    }
}

const ExclusionCase kExclusionCases[]{
    // Exact: the whole value, letters a-z in either case.
    {"exact title", "[S]\nexe=firefox.exe\nnottitle=private browsing - mozilla firefox\nwindows=all\nsettitle=X\n",
     {"inbox"}},
    {"exact is whole", "[S]\nexe=firefox.exe\nnottitle=Private\nwindows=all\nsettitle=X\n", {"inbox", "private"}},
    {"exact exe", "[S]\ntitle=Steam\nnotexe=STEAM.EXE\nsettitle=X\n", {}, {std::u16string(kNotFound)}},
    {"exact class", "[S]\nexe=firefox.exe\nnotclass=MozillaWindowClass\nwindows=all\nsettitle=X\n", {},
     {std::u16string(kNotFound)}},
    // The first window a rule takes is the first that no exclusion keeps out.
    {"first not excluded", "[S]\nexe=firefox.exe\nnottitle=Inbox - Mozilla Firefox\nsettitle=X\n", {"private"}},
    // Wildcard: a pattern of the whole value.
    {"wildcard title", "[S]\nmatch=wildcard\ntitle=* - Mozilla Firefox\nnottitle=Private*\nwindows=all\nsettitle=X\n",
     {"inbox"}},
    {"wildcard exe", "[S]\nmatch=wildcard\nexe=*\nnotexe=*fox.exe\nwindows=all\nsettitle=X\n", {"steam", "notepad"}},
    {"wildcard cmdline", "[S]\nmatch=wildcard\nexe=firefox.exe\nnotcmdline=* --private-window\nwindows=all\nsettitle=X\n",
     {"inbox"}},
    // Regex: found anywhere in the value.
    {"regex title", "[S]\nmatch=regex\ntitle=Mozilla Firefox$\nnottitle=^private\nwindows=all\nsettitle=X\n", {"inbox"}},
    {"regex cmdline", "[S]\nmatch=regex\nexe=firefox\nnotcmdline=-P\\s+work\nwindows=all\nsettitle=X\n", {"private"}},
    {"regex class", "[S]\nmatch=regex\ntitle=.\nnotclass=^(mozilla|sdl)\nwindows=all\nsettitle=X\n", {"notepad"}},
    // What cannot be used is said, and takes nothing.
    {"named group in an exclusion", "[S]\nmatch=regex\nexe=firefox\nnottitle=(?P<mode>Private)\nsettitle=X\n", {},
     {u"** Invalid regular expression in 'nottitle' for section - group name 'mode' in an exclusion, which never "
      u"takes part in a match that takes the window"}},
    {"broken exclusion", "[S]\nmatch=regex\nexe=firefox\nnotexe=(x\nsettitle=X\n", {},
     {u"** Invalid regular expression in 'notexe' for section - missing ): (x"}},
    {"exclusions alone are no criteria", "[S]\nnotexe=steam.exe\nsettitle=X\n", {},
     {u"** No search criteria specified for section"}},
    // From the defaults section, compared under the rule's own mode, and emptied by a section.
    {"default exclusion", "[_default]\nnotexe=steam.exe\n[S]\nmatch=wildcard\ntitle=*\nwindows=all\nsettitle=X\n",
     {"inbox", "private", "notepad"}},
    {"default exclusion under the rule's mode",
     "[_default]\nnottitle=Private*\n[S]\nmatch=wildcard\nexe=firefox.exe\nwindows=all\nsettitle=X\n", {"inbox"}},
    {"default exclusion emptied", "[_default]\nnotexe=steam.exe\n[S]\ntitle=Steam\nnotexe=\nsettitle=X\n", {"steam"}},
    {"default mode and exclusion",
     "[_default]\nmatch=regex\nnotcmdline=--private\n[S]\nexe=^firefox\nwindows=all\nsettitle=X\n", {"inbox"}},
};

INSTANTIATE_TEST_SUITE_P(Table, ExclusionRules, ::testing::ValuesIn(kExclusionCases), [](const auto& anInfo) {
    std::string name;
    for (const char c : std::string_view(anInfo.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// The command line is read for a window only once the other criteria and
// exclusions have let it through.
TEST(ExclusionCommandLines, AreReadOnlyForWindowsTheRestLetsThrough) {
    TestDesktop desktop;
    for (platform::ProcessId process = 1; process <= 10; ++process) {
        desktop.addProcess(process, u"worker");
        desktop.setCommandLine(process, {u"worker --id " + platform::fromUtf8(std::to_string(process)), u""});
        desktop.addWindow({u"Job " + platform::fromUtf8(std::to_string(process)), u"W", process, {}});
    }
    TempDirectory directory;
    directory.write("quelvane.ini", "[S]\nmatch=wildcard\ntitle=Job *\nnottitle=Job 1?\nnotcmdline=* --id 3\n"
                                    "windows=all\nsettitle=%title%!\n");
    RecordingLineWriter output;
    ASSERT_EQ(runProgram({}, directory.path() / "quelvane", desktop, output), 0);
    int renamed = 0;
    for (platform::ProcessId process = 1; process <= 10; ++process) {
        // Job 10 is kept out by its title: its command line is never read.
        EXPECT_EQ(desktop.commandLineReads(process), process == 10 ? 0 : 1) << process;
        renamed += desktop.window(desktop.windows()[process - 1].handle).titleChanges;
    }
    EXPECT_EQ(renamed, 8);
    EXPECT_EQ(desktop.window(desktop.windows()[2].handle).titleChanges, 0);  // --id 3
}

// The keeper: a window whose own title becomes one the rule excludes is let
// go, in every mode, and one that no longer is excluded is taken again.
using namespace std::chrono_literals;

TEST(ExclusionWatch, AWindowWhoseTitleBecomesExcludedIsLetGo) {
    for (const char* mode : {"exact", "wildcard", "regex"}) {
        SCOPED_TRACE(mode);
        testing::WatchRun run;
        const platform::WindowHandle browser = run.desktop.add(u"firefox.exe", u"Inbox", u"MozillaWindowClass");
        const std::string exclusion = std::string(mode) == "regex" ? "^Private" : "Private Browsing";
        run.writeRules("[Browser]\nmatch=" + std::string(mode) + "\nexe=firefox.exe\nnottitle=" + exclusion +
                       "\nsettitle=Web\n");
        run.desktop.at(1s, [&] { run.desktop.setTitleByApp(browser, u"Private Browsing"); });
        run.expectTitleAt(1500ms, browser, u"Private Browsing");
        run.desktop.at(2s, [&] { run.desktop.setTitleByApp(browser, u"Inbox"); });
        run.watch();
        EXPECT_EQ(run.keptTitleOf(browser), u"Web");
    }
}

}  // namespace
}  // namespace quelvane::exclusion_rule_test
