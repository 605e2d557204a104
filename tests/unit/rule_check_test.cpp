// quelvane /CHECK on the in-memory desktop: the lines a run would write with
// nothing renamed, the rule file's problems where they stand, the exit
// status; and /WATCH writing the same problems once at each read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/watch_mode_fixture.h"
#include "platform/ini_file.h"
#include "tool/authoring/rule_check.h"
#include "tool/program/program.h"
#include "tool/rules/rename_and_report.h"
#include "tool/rules/rule_file.h"
#include "window_catalogue/window_finder.h"

namespace quelvane::rule_check_test {
namespace {

using namespace std::chrono_literals;
using platform::WindowHandle;
using testing::Lines;
using testing::RecordingLineWriter;
using RuleCheckTest = testing::WatchModeFixture;

struct Outcome {
    int status = -1;
    Lines lines;  // after the banner and "Finding windows..."
};

Outcome runQuelvane(testing::WatchRun& aRun, const std::vector<std::u16string>& someArguments) {
    RecordingLineWriter output;
    Outcome run;
    run.status = runProgram(someArguments, (aRun.directory.path() / "quelvane").u16string(), aRun.desktop, output);
    const Lines& all = output.lines();
    EXPECT_GE(all.size(), 2u);
    if (all.size() >= 2) run.lines.assign(all.begin() + 2, all.end());
    return run;
}

// Every window's title and record: what a run may change.
struct DesktopState {
    std::map<WindowHandle, std::u16string> titles;
    std::map<WindowHandle, std::optional<platform::TitleRecord>> records;
    bool operator==(const DesktopState&) const = default;
};

DesktopState stateOf(testing::TestDesktop& aDesktop, const std::vector<WindowHandle>& someWindows) {
    DesktopState state;
    for (const WindowHandle window : someWindows) {
        state.titles[window] = aDesktop.window(window).spec.title;
        state.records[window] = aDesktop.titleRecord(window);
    }
    return state;
}

// A dry run's lines as the run's own: "-- Would rename ... to 'NEW'" is the
// "-- Success" it stands for, and the check's own lines dropped. The new
// titles in order go to someNewTitles.
Lines asARunsLines(const Lines& aCheck, std::vector<std::u16string>& someNewTitles) {
    Lines lines;
    for (const std::u16string& line : aCheck) {
        if (line.starts_with(u"Checking rule file ") || line.starts_with(u"-- No problem") ||
            (line.starts_with(u"-- ") && line.ends_with(u" found"))) {
            continue;
        }
        if (line.starts_with(u"-- Would rename ")) {
            const std::size_t to = line.rfind(u" to '");
            someNewTitles.push_back(line.substr(to + 5, line.size() - to - 6));
            lines.emplace_back(kSuccessLine);
            continue;
        }
        lines.push_back(line);
    }
    return lines;
}

std::u16string checkingLine(testing::WatchRun& aRun) {
    return u"Checking rule file " + platform::fromUtf8((aRun.directory.path() / "quelvane.ini").string());
}

// The dry run writes what the run then does, window for window, and renames nothing.
TEST_F(RuleCheckTest, TheDryRunSaysWhatARunDoesAndRenamesNothing) {
    writeRules(
        "[_default]\nmatch=wildcard\n"
        "[Terminals]\nexe=xterm\ntitle=* - prod\nwindows=all\nsettitle=PROD %n% (%title%)\n"
        "[Editor]\nexe=mousepad\nsettitle=Scratch pad\n"
        "[Gone]\nexe=nothing.exe\nsettitle=X\n"
        "[Doc]\nmatch=regex\ntitle=^(?P<doc>.+) - Word$\nsettitle=%doc%\n");
    const std::vector<WindowHandle> windows = {
        desktop.add(u"xterm", u"a - prod", u"XTerm"), desktop.add(u"xterm", u"b - prod", u"XTerm"),
        desktop.add(u"xterm", u"staging", u"XTerm"), desktop.add(u"mousepad", u"Untitled", u"Mousepad"),
        desktop.add(u"winword.exe", u"Report\x1B - Word", u"OpusApp")};
    const DesktopState before = stateOf(desktop, windows);

    const Outcome check = runQuelvane(*this, {u"/CHECK"});
    EXPECT_EQ(check.lines, (Lines{checkingLine(*this),
                                  u"Processing Terminals",
                                  u"-- Would rename [xterm] - a - prod - {XTerm} to 'PROD 1 (a - prod)'",
                                  u"-- Would rename [xterm] - b - prod - {XTerm} to 'PROD 2 (b - prod)'",
                                  u"Processing Editor",
                                  u"-- Would rename [mousepad] - Untitled - {Mousepad} to 'Scratch pad'",
                                  u"Processing Gone",
                                  u"** Could not find window for this section",
                                  u"Processing Doc",
                                  u"-- Would rename [winword.exe] - Report\\e - Word - {OpusApp} to 'Report'",
                                  u"-- No problem found"}));
    EXPECT_EQ(check.status, 0) << "a rule that finds no window is no problem of the file";
    EXPECT_EQ(stateOf(desktop, windows), before) << "nothing renamed, no record left";

    // The run itself: the same lines, the titles the dry run named.
    std::vector<std::u16string> wouldBe;
    const Lines asRun = asARunsLines(check.lines, wouldBe);
    const Outcome run = runQuelvane(*this, {});
    EXPECT_EQ(run.lines, asRun);
    EXPECT_EQ(wouldBe, (std::vector<std::u16string>{u"PROD 1 (a - prod)", u"PROD 2 (b - prod)", u"Scratch pad",
                                                   u"Report"}));
    EXPECT_EQ(titleOf(windows[0]), u"PROD 1 (a - prod)");
    EXPECT_EQ(titleOf(windows[1]), u"PROD 2 (b - prod)");
    EXPECT_EQ(titleOf(windows[2]), u"staging");
    EXPECT_EQ(titleOf(windows[3]), u"Scratch pad");
    // A control character a group takes is left out of the title made from it.
    EXPECT_EQ(titleOf(windows[4]), u"Report");

    // After the run, a check sees the windows as their applications have
    // them, as a run does: the same renames again, nothing changed.
    const DesktopState renamed = stateOf(desktop, windows);
    EXPECT_EQ(runQuelvane(*this, {u"/check"}).lines, check.lines);
    EXPECT_EQ(stateOf(desktop, windows), renamed);
}

// Each kind of problem, where it stands, and the exit status.
TEST_F(RuleCheckTest, ProblemsFollowTheirSectionAndSetTheStatus) {
    struct Case {
        const char* name;
        std::string rules;
        Lines afterChecking;  // the lines after "Checking rule file PATH"
        int status;
    };
    const Case cases[] = {
        {"a mistyped title renames every terminal",
         "[Terminals]\nexe=xterm\ntitel=Other\nwindows=all\nsettitle=PROD %n%\n",
         {u"Processing Terminals", u"-- Would rename [xterm] - Other - {XTerm} to 'PROD 1'",
          u"-- Would rename [xterm] - Staging - {XTerm} to 'PROD 2'",
          u"** Unknown key 'titel' at line 3 in section [Terminals] - did you mean 'title'?", u"-- 1 problem found"},
         1},
        {"a broken header: its keys go to the section before",
         "[Term]\nexe=xterm\ntitle=Other\nsettitle=A\n[eyes\nexe=xeyes\nsettitle=Eyes\n",
         {u"Processing Term", u"-- Would rename [xterm] - Other - {XTerm} to 'A'",
          u"** Line 5 is neither a section header, a key=value pair, a comment nor blank: '[eyes' - a section header "
          u"ends with ']'",
          u"** Key 'exe' at line 6 in section [Term] repeats line 2: the first one counts",
          u"** Key 'settitle' at line 7 in section [Term] repeats line 4: the first one counts", u"-- 3 problems found"},
         1},
        {"keys before the first section; a section used twice",
         "exe=xterm\n[A]\ntitle=Other\nsettitle=A\n[a]\ntitle=Staging\nsettitle=B\n",
         {u"** Line 1 comes before the first section, so no rule reads it: 'exe=xterm'", u"Processing A",
          u"-- Would rename [xterm] - Other - {XTerm} to 'A'", u"Processing a",
          u"-- Would rename [xterm] - Other - {XTerm} to 'A'",
          u"** Section [a] at line 5 has the name of the one at line 2: a run reads that first one's keys for it, "
          u"not its own",
          u"-- 2 problems found"},
         1},
        {"values a run stops at, also from the defaults section",
         "[_default]\nwindows=some\n[A]\nexe=xterm\nsettitle=A\n[B]\nwindows=all\nmatch=regex\ntitle=(\nsettitle=B\n"
         "[C]\nwindows=first\nhidden=never\nexe=xterm\nsettitle=C\n",
         {u"Processing A", u"** Unknown windows mode 'some' for section", u"Processing B",
          u"** Invalid regular expression in 'title' for section - missing ): (", u"Processing C",
          u"** Unknown hidden mode 'never' for section", u"-- 3 problems found"},
         1},
        {"a section without a new title or criteria never renames a window, whatever is open",
         "[C]\nexe=xterm\n[D]\nsettitle=D\n[E]\nexe=nothing\nsettitle=E\n",
         {u"Processing C", u"** Not 'settitle' for section", u"Processing D",
          u"** No search criteria specified for section", u"Processing E", u"** Could not find window for this section",
          u"-- 2 problems found"},
         1},
        {"a new title left to the defaults section, which gives none", "[_default]\nsettitle=X\n[C]\nexe=xterm\n",
         {u"** Key 'settitle' at line 2 in section [_default] gives no default: each rule takes it from its own "
          u"section",
          u"Processing C", u"** Not 'settitle' for section", u"-- 2 problems found"},
         1},
        {"no window found is no problem", "[A]\nexe=nothing\nsettitle=A\n",
         {u"Processing A", u"** Could not find window for this section", u"-- No problem found"}, 0},
        {"no rule at all", "; nothing yet\n", {u"-- No problem found"}, 0},
    };
    const WindowHandle other = desktop.add(u"xterm", u"Other", u"XTerm");
    const WindowHandle staging = desktop.add(u"xterm", u"Staging", u"XTerm");
    for (const Case& each : cases) {
        writeRules(each.rules);
        const Outcome check = runQuelvane(*this, {u"/Check"});
        ASSERT_FALSE(check.lines.empty()) << each.name;
        EXPECT_EQ(check.lines.front(), checkingLine(*this)) << each.name;
        EXPECT_EQ(Lines(check.lines.begin() + 1, check.lines.end()), each.afterChecking) << each.name;
        EXPECT_EQ(check.status, each.status) << each.name;
        EXPECT_EQ(titleOf(other), u"Other") << each.name;
        EXPECT_EQ(titleOf(staging), u"Staging") << each.name;
    }
}

// A rule not limited to shown windows that takes a hidden one while a shown
// one matches: most likely not what was meant, so it is said; but it comes
// of the windows open now, not of the file, so the status is the file's.
TEST_F(RuleCheckTest, AHiddenWindowTakenBesideShownOnesIsSaidButLeavesTheStatusToTheFile) {
    struct Case {
        const char* keys;
        Lines afterProcessing;
        int status;
    };
    const std::u16string hiddenTaken =
        u"** Section [Editor] would rename a hidden window while shown windows match too - hidden=skip takes shown "
        u"windows alone";
    const Case cases[] = {
        {"", {u"-- Would rename [mousepad] - Helper - {Mousepad} to 'New'", hiddenTaken, u"-- No problem found"}, 0},
        {"windows=all\n",
         {u"-- Would rename [mousepad] - Helper - {Mousepad} to 'New'",
          u"-- Would rename [mousepad] - Window - {Mousepad} to 'New'", hiddenTaken, u"-- No problem found"},
         0},
        {"titel=x\n",
         {u"-- Would rename [mousepad] - Helper - {Mousepad} to 'New'",
          u"** Unknown key 'titel' at line 4 in section [Editor] - did you mean 'title'?", hiddenTaken,
          u"-- 1 problem found"},
         1},
        {"hidden=skip\n", {u"-- Would rename [mousepad] - Window - {Mousepad} to 'New'", u"-- No problem found"}, 0},
        {"title=Helper\n", {u"-- Would rename [mousepad] - Helper - {Mousepad} to 'New'", u"-- No problem found"}, 0},
    };
    desktop.add(u"mousepad", u"Window", u"Mousepad");
    desktop.setVisibleByApp(desktop.add(u"mousepad", u"Helper", u"Mousepad"), false);
    for (const Case& each : cases) {
        writeRules(std::string("[Editor]\nexe=mousepad\nsettitle=New\n") + each.keys);
        const Outcome check = runQuelvane(*this, {u"/CHECK"});
        Lines expected{checkingLine(*this), u"Processing Editor"};
        expected.insert(expected.end(), each.afterProcessing.begin(), each.afterProcessing.end());
        EXPECT_EQ(check.lines, expected) << each.keys;
        EXPECT_EQ(check.status, each.status) << each.keys;
    }
}

// Two sections that take one window: the later one's title stands, as in a
// run. Said once per window, and left out of the count: it comes of the
// windows open now, not of the file.
TEST_F(RuleCheckTest, TwoSectionsThatTakeOneWindowAreNamedAndTheLaterOneStands) {
    const WindowHandle untitled = desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    desktop.add(u"notepad.exe", u"todo.txt - Notepad", u"Notepad");
    const std::string scratch = "[Scratch pad]\nexe=notepad.exe\ntitle=Untitled - Notepad\nsettitle=Scratch pad\n";
    const std::string documents =
        "[Notepad documents]\nexe=notepad.exe\nmatch=wildcard\ntitle=* - Notepad\nwindows=all\nsettitle=[EDIT] %title%\n";
    writeRules(scratch + documents);
    const Outcome check = runQuelvane(*this, {u"/CHECK"});
    EXPECT_EQ(check.lines,
              (Lines{checkingLine(*this), u"Processing Scratch pad",
                     u"-- Would rename [notepad.exe] - Untitled - Notepad - {Notepad} to 'Scratch pad'",
                     u"Processing Notepad documents",
                     u"-- Would rename [notepad.exe] - todo.txt - Notepad - {Notepad} to '[EDIT] todo.txt - Notepad'",
                     u"-- Would rename [notepad.exe] - Untitled - Notepad - {Notepad} to '[EDIT] Untitled - Notepad'",
                     u"** Sections [Scratch pad] and [Notepad documents] both take [notepad.exe] - Untitled - Notepad - "
                     u"{Notepad}: the later one's title '[EDIT] Untitled - Notepad' stands",
                     u"-- No problem found"}));
    EXPECT_EQ(check.status, 0);
    // As said: a run leaves the later title.
    runQuelvane(*this, {});
    EXPECT_EQ(titleOf(untitled), u"[EDIT] Untitled - Notepad");

    // With a file problem beside it, the status is the file's.
    writeRules(scratch + documents + "titel=x\n");
    EXPECT_EQ(runQuelvane(*this, {u"/CHECK"}).status, 1);

    // An exclusion keeps the second off the first's window: nothing to say.
    writeRules(scratch + documents + "nottitle=Untitled - Notepad\n");
    const Outcome apart = runQuelvane(*this, {u"/CHECK"});
    EXPECT_EQ(apart.status, 0);
    for (const std::u16string& line : apart.lines) EXPECT_FALSE(line.starts_with(u"** ")) << platform::toUtf8(line);
}

// On Windows, where no window has an X11 instance or role, a rule that names
// them is said to take no window (or keep none out); on X11 it is a rule like any.
TEST_F(RuleCheckTest, InstanceAndRoleOnWindowsAreAProblem) {
    desktop.add(u"xterm", u"ssh", u"XTerm");
    writeRules("[_default]\nnotrole=browser\n[Web]\ninstance=web1\nsettitle=W\n[Term]\nexe=xterm\nsettitle=T\n");
    const Lines asX11{checkingLine(*this), u"Processing Web", u"** Could not find window for this section",
                      u"Processing Term", u"-- Would rename [xterm] - ssh - {XTerm} to 'T'", u"-- No problem found"};
    const Outcome onX11 = runQuelvane(*this, {u"/CHECK"});
    EXPECT_EQ(onX11.lines, asX11);
    EXPECT_EQ(onX11.status, 0);

    desktop.playWindows(true);
    const std::u16string never = u"', which no window on Windows has (X11 alone has instance and role): ";
    const Outcome onWindows = runQuelvane(*this, {u"/CHECK"});
    EXPECT_EQ(onWindows.lines,
              (Lines{checkingLine(*this), u"Processing Web", u"** Could not find window for this section",
                     u"** Section [Web] names 'instance" + never + u"it takes no window",
                     u"** Section [Web] names 'notrole" + never + u"it keeps no window out", u"Processing Term",
                     u"-- Would rename [xterm] - ssh - {XTerm} to 'T'",
                     u"** Section [Term] names 'notrole" + never + u"it keeps no window out", u"-- 3 problems found"}));
    EXPECT_EQ(onWindows.status, 1);
}

// /CHECK PATH reads that file; without a rule file there is nothing to check.
TEST_F(RuleCheckTest, AnotherRuleFileOrNone) {
    desktop.add(u"xterm", u"Other", u"XTerm");
    const std::filesystem::path elsewhere = directory.write("elsewhere.ini", "[A]\nexe=xterm\nsettitle=A\n");
    const Outcome named = runQuelvane(*this, {u"/CHECK", elsewhere.u16string()});
    EXPECT_EQ(named.lines, (Lines{u"Checking rule file " + platform::fromUtf8(elsewhere.string()), u"Processing A",
                                  u"-- Would rename [xterm] - Other - {XTerm} to 'A'", u"-- No problem found"}));
    EXPECT_EQ(named.status, 0);

    const Outcome none = runQuelvane(*this, {u"/CHECK"});
    EXPECT_EQ(none.lines, (Lines{checkingLine(*this), std::u16string(testing::kNoRuleFile)}));
    EXPECT_EQ(none.status, 1);
}

// A path the user names is that file: when it cannot be read, the line names
// it and gives the system's reason, not the run's "no rule file here".
TEST_F(RuleCheckTest, ANamedPathThatCannotBeReadIsNamedWithTheReason) {
    std::filesystem::create_directory(directory.path() / "rules.d");
    directory.write("file", "");
    struct Case {
        std::filesystem::path path;
        std::u16string reason;
    };
    std::vector<Case> cases = {
        {directory.path() / "missing.ini", u"No such file or directory"},
        {directory.path() / "rules.d", u"Is a directory"},
    };
#ifndef _WIN32
    cases.push_back({directory.path() / "file" / "below.ini", u"Not a directory"});
    std::filesystem::create_symlink("absent.ini", directory.path() / "dangling.ini");
    cases.push_back({directory.path() / "dangling.ini", u"No such file or directory"});
#endif
    for (const Case& each : cases) {
        const std::u16string path = platform::fromUtf8(each.path.string());
        const Outcome check = runQuelvane(*this, {u"/CHECK", each.path.u16string()});
        EXPECT_EQ(check.lines, (Lines{u"Checking rule file " + path,
                                      u"** Could not read configuration file " + path + u" - " + each.reason}))
            << each.path;
        EXPECT_EQ(check.status, 1) << each.path;
    }
}

// The rules and the lint come from one reading of the file: a save between
// two reads would give the lines of one version and the problems of another.
TEST_F(RuleCheckTest, ASaveDuringTheCheckCannotMixTwoVersions) {
    desktop.add(u"xterm", u"Other", u"XTerm");
    const std::string first = "[A]\nexe=xterm\nsettitle=A\ntitel=x\n";
    const std::string second = "[B]\nexe=xterm\nsettitle=B\n[C]\nmatch=glob\nexe=x\nsettitle=C\n";
    const auto checkOf = [&](const RuleFileReader& aRead) {
        unitWindowFinder::TWindowFinder finder(desktop);
        finder.loadWindowList();
        RecordingLineWriter said;
        const int status = checkRuleFile(directory.path() / "quelvane.ini", RuleFileNaming::lookedFor, finder, desktop,
                                         said, aRead);
        return std::pair(status, said.lines());
    };
    writeRules(first);
    const auto firstAlone = checkOf(platform::readIniFileBytes);
    ASSERT_EQ(firstAlone.second.back(), u"-- 1 problem found");

    // The file is saved anew the moment its bytes have been read: whatever
    // reads it again, by the seam or from the disk, gets the second version.
    int reads = 0;
    writeRules(first);
    const auto saved = checkOf([&](const std::filesystem::path& aPath) {
        ++reads;
        std::string bytes = platform::readIniFileBytes(aPath);
        saveRules(second);
        return bytes;
    });
    EXPECT_EQ(saved, firstAlone);
    EXPECT_EQ(reads, 1);
    const auto secondAlone = checkOf(platform::readIniFileBytes);
    EXPECT_EQ(secondAlone.second.back(), u"-- 1 problem found");
    EXPECT_NE(secondAlone, firstAlone) << "the two versions tell apart";
}

// The keeper's read of its rule file gives its rules and their problems
// from one reading too.
TEST_F(RuleCheckTest, TheKeepersReadGivesTheRulesAndProblemsOfOneVersion) {
    writeRules("[A]\nexe=xterm\nsettitle=A\ntitel=x\n");
    const CheckedRuleFile checked = readCheckedRuleFile(directory.path() / "quelvane.ini", [&](const std::filesystem::path& aPath) {
        std::string bytes = platform::readIniFileBytes(aPath);
        saveRules("[B]\nexe=xterm\nsettitle=B\nwindos=all\n");
        return bytes;
    });
    ASSERT_NE(checked.file.rules, nullptr);
    EXPECT_EQ(checked.file.rules->sectionNames(), (Lines{u"A"}));
    RecordingLineWriter said;
    writeRuleFileProblems(checked.lint, *checked.file.rules, said);
    EXPECT_EQ(said.lines(), (Lines{u"** Unknown key 'titel' at line 4 in section [A] - did you mean 'title'?"}));
}

// More faulty lines than the lint keeps: the kept ones where they stand,
// one line for the rest, and every one counted.
TEST_F(RuleCheckTest, ManyProblemsAreCountedBeyondTheLinesListed) {
    desktop.add(u"xterm", u"Other", u"XTerm");
    std::string rules = "[A]\nexe=xterm\nsettitle=A\n";
    for (int i = 0; i < 1003; ++i) rules += "k" + std::to_string(i) + "=v\n";
    writeRules(rules);
    const Outcome check = runQuelvane(*this, {u"/CHECK"});
    EXPECT_EQ(check.status, 1);
    ASSERT_GE(check.lines.size(), 3u);
    EXPECT_EQ(std::count_if(check.lines.begin(), check.lines.end(),
                            [](const std::u16string& aLine) { return aLine.starts_with(u"** Unknown key 'k"); }),
              1000);
    EXPECT_EQ(check.lines[check.lines.size() - 2],
              u"** 3 more problems in the file's lines not listed: only the first 1000 are");
    EXPECT_EQ(check.lines.back(), u"-- 1003 problems found");
}

// Renaming nothing, a check needs no claim on the session: it runs beside a keeper.
TEST_F(RuleCheckTest, RunsBesideAKeeper) {
    const WindowHandle window = desktop.add(u"xterm", u"Other", u"XTerm");
    writeRules("[A]\nexe=xterm\nsettitle=A\n");
    int claims = 0;
    const KeeperLink keeperRuns{[&claims] {
                                    ++claims;
                                    return std::unique_ptr<platform::KeeperClaim>();
                                },
                                [](platform::KeeperCommand) { return platform::KeeperAnswer::done; }};
    RecordingLineWriter said;
    const ExecutableForTest executable((directory.path() / "quelvane").u16string());
    EXPECT_EQ(runProgram(ProgramMode::check, executable.source(), DesktopForTest(desktop).opener(), said, keeperRuns), 0);
    EXPECT_EQ(said.lines().back(), u"-- No problem found");
    EXPECT_EQ(claims, 0);
    EXPECT_EQ(titleOf(window), u"Other");
}

TEST_F(RuleCheckTest, AnUnknownOptionEndsWithStatus2) {
    const std::pair<std::u16string, std::u16string> options[] = {
        {u"/WACTH", u""}, {u"--list", u" (the option is /LIST)"}, {u"/CHECKS", u""},
        {u"check", u" (the option is /CHECK)"}};
    for (const auto& [option, resembling] : options) {
        const Outcome run = runQuelvane(*this, {option});
        EXPECT_EQ(run.lines, (Lines{u"Unknown option - Use /list to get a list of windows",
                                    u"** Unknown option '" + option + u"'" + resembling +
                                        u" - quelvane /? lists the options"}));
        EXPECT_EQ(run.status, 2);
    }
}

// The keeper writes the file's problems at each read: at the start and after
// each save, even one that changes no rule; never again in between.
TEST_F(RuleCheckTest, AKeeperWritesTheProblemsOnceAtEachRead) {
    const WindowHandle editor = desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    writeRules("[Editor]\nexe=notepad.exe\ntitel=x\nsettitle=Pad\n");
    desktop.at(1s, [&] { desktop.setTitleByApp(editor, u"notes - Notepad"); });
    desktop.at(2s, [&] { saveRules("; a comment\n[Editor]\nexe=notepad.exe\ntitel=x\nsettitle=Pad\n"); });
    desktop.at(4s, [&] { desktop.setTitleByApp(editor, u"more - Notepad"); });
    desktop.at(5s, [&] { saveRules("[Editor]\nexe=notepad.exe\nsettitle=Pad\n"); });
    desktop.at(7s, [&] { saveRules("[Editor]\nexe=notepad.exe\nmatch=glob\nsettitle=Pad\n"); });
    EXPECT_EQ(watch(), (Lines{u"** Unknown key 'titel' at line 3 in section [Editor] - did you mean 'title'?",
                              u"Processing Editor", u"-- Success",
                              u"Processing Editor", u"-- Success",
                              u"-- Read the saved rule file: no rule changed",
                              u"** Unknown key 'titel' at line 4 in section [Editor] - did you mean 'title'?",
                              u"Processing Editor", u"-- Success",
                              u"-- Read the saved rule file: no rule changed",
                              u"-- Read the saved rule file: 1 rule changed",
                              u"** Unknown match mode 'glob' for section [Editor]",
                              u"Processing Editor", u"** Unknown match mode 'glob' for section"}));
}

}  // namespace
}  // namespace quelvane::rule_check_test
