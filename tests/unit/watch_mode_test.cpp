// quelvane /WATCH on the in-memory desktop: holds, set-backs, retries, the
// rate limit, the rule file read again, and the cost per event. The desktop's
// timeline plays what applications and the user do; when it is over, the
// user stops the run.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tests/support/program_run.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_desktop.h"
#include "tests/support/watch_mode_fixture.h"
#include "tool/program/program.h"

namespace quelvane::watch_mode_test {
namespace {

using namespace std::chrono_literals;
using testing::kNoRuleFile;
using testing::kNotFound;
using testing::kSuccess;
using testing::Lines;
using testing::RecordingLineWriter;
using testing::TempDirectory;
using testing::TestDesktop;
using WatchModeTest = testing::WatchModeFixture;

TEST_F(WatchModeTest, FirstPassWritesWhatAPlainRunWrites) {
    const std::string rules =
        "[_default]\nexe=notepad.exe\n[Editor]\ntitle=Untitled - Notepad\nsettitle=Scratch pad\n"
        "[Absent]\ntitle=Nothing\nsettitle=x\n[No criteria]\nexe=\nsettitle=x\n[Twice]\nclass=Notepad\nsettitle=Again\n";
    TestDesktop plainDesktop;
    for (TestDesktop* each : {&plainDesktop, &desktop}) each->add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    writeRules(rules);
    RecordingLineWriter plain;
    runProgram({}, (directory.path() / "quelvane").u16string(), plainDesktop, plain);
    // The same sections and outcomes; each success names its window too.
    EXPECT_EQ(watch(), Lines(plain.lines().begin() + 2, plain.lines().end()));
    EXPECT_EQ(output.lines().at(3), u"-- Success - [notepad.exe] 'Untitled - Notepad' -> 'Scratch pad'");
    EXPECT_EQ(desktop.enumerations(), 1);
}

TEST_F(WatchModeTest, SetsBackATitleTheApplicationChanges) {
    const auto editor = desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    const auto other = desktop.add(u"calc.exe", u"Calculator", u"CalcFrame");
    writeRules("[Editor]\nexe=notepad.exe\nsettitle=Scratch pad\n");
    desktop.at(1s, [&] { desktop.setTitleByApp(editor, u"notes.txt - Notepad"); });
    expectTitleAt(1001ms, editor, u"Scratch pad");
    desktop.at(2s, [&] { desktop.setTitleByApp(other, u"Calculator - 2"); });  // nothing to do with the rule
    EXPECT_EQ(watch(), (Lines{u"Processing Editor", std::u16string(kSuccess), u"Processing Editor",
                              std::u16string(kSuccess)}));
    EXPECT_EQ(keptTitleOf(editor), u"Scratch pad");
    EXPECT_EQ(desktop.titleChangesAtStop(editor), 2);  // its own change echoed back is no reason to write again
}

TEST_F(WatchModeTest, NewTitleFollowsTheApplicationsTitleWithoutCompounding) {
    const auto terminal = desktop.add(u"xterm", u"bash", u"XTerm");
    writeRules("[Prod]\nexe=xterm\nsettitle=[PROD] %title%\n");
    struct Step {
        std::u16string appSets, expected;
    };
    const std::vector<Step> steps = {
        {u"vim", u"[PROD] vim"},
        {u"[PROD] vim - 1", u"[PROD] vim - 1"},      // appended to what it was given
        {u"* [PROD] vim - 1", u"[PROD] * vim - 1"},  // put in front of it
        {u"", u"[PROD] (untitled)"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto when = std::chrono::milliseconds(1000 * (i + 1));
        desktop.at(when, [&, i] { desktop.setTitleByApp(terminal, steps[i].appSets); });
        expectTitleAt(when + 1ms, terminal, steps[i].expected);
    }
    watch();
    EXPECT_EQ(keptTitleOf(terminal), u"[PROD] (untitled)");
}

// Titles are read only so far: a long title the keeper wrote reads back cut,
// which is no change by the application.
TEST(WatchModeLongTitles, ALongTitleIsSetOnceAfterEachChangeAndNeverCompounds) {
    const std::u16string appTitle(250, u'a');
    const std::u16string otherAppTitle(250, u'b');
    const std::u16string longNewTitle(300, u'N');
    struct Case {
        const char* name;
        std::string settitle;
        std::u16string expected;  // after the application's change
    };
    const std::vector<Case> cases = {
        {"a long settitle", std::string(300, 'N'), longNewTitle},
        {"a placeholder made long by the title", "[PROD] %title%", u"[PROD] " + otherAppTitle},
    };
    for (const Case& each : cases) {
        TempDirectory directory;
        TestDesktop desktop;
        RecordingLineWriter output;
        const auto window = desktop.add(u"app.exe", appTitle, u"Frame");
        directory.write("quelvane.ini", "[Long]\nexe=app.exe\nsettitle=" + each.settitle + "\n");
        desktop.at(1s, [&] { desktop.setTitleByApp(window, otherAppTitle); });
        desktop.at(4s, [&] { desktop.requestStop(); });
        EXPECT_EQ(runProgram({u"/WATCH"}, (directory.path() / "quelvane").u16string(), desktop, output), 0);
        EXPECT_EQ(desktop.titleChangesAtStop(window), 2) << each.name << ": once at the start, once after the change";
        EXPECT_EQ(desktop.titleAtStop(window), each.expected) << each.name;
        EXPECT_EQ(output.lines().size(), 2u + 4u + 1u) << each.name;
    }
}

TEST_F(WatchModeTest, AWildcardTitleRuleFollowsTheMatchAndAnExactOneKeepsItsWindow) {
    const auto left = desktop.add(u"xterm", u"admin@prod-db1: ~", u"XTerm");
    const auto joins = desktop.add(u"xterm", u"x@dev: ~", u"XTerm");
    const auto named = desktop.add(u"app.exe", u"Report", u"Frame");
    writeRules("[Prod]\nexe=xterm\nmatch=wildcard\ntitle=*@prod-*\nsettitle=[PROD] %title%\n"
               "[Named]\ntitle=Report\nsettitle=The report\n");
    desktop.at(1s, [&] { desktop.setTitleByApp(left, u"admin@dev: ~"); });  // left prod: let go
    expectTitleAt(1001ms, left, u"admin@dev: ~");
    desktop.at(2s, [&] { desktop.setTitleByApp(joins, u"x@prod-db2: ~"); });
    expectTitleAt(2001ms, joins, u"[PROD] x@prod-db2: ~");
    desktop.at(3s, [&] { desktop.setTitleByApp(named, u"Draft"); });  // an exact title keeps holding
    EXPECT_EQ(watch(), (Lines{u"Processing Prod", std::u16string(kSuccess), u"Processing Named", std::u16string(kSuccess),
                              u"-- Let go: [xterm] 'admin@dev: ~' no longer matches section [Prod]; it has its own "
                              u"title back",
                              u"Processing Prod", std::u16string(kSuccess), u"Processing Named", std::u16string(kSuccess)}));
    EXPECT_EQ(keptTitleOf(named), u"The report");
}

TEST_F(WatchModeTest, ATitleTheApplicationSetsWhileTheKeeperReadsIsNotLost) {
    const auto terminal = desktop.add(u"xterm", u"bash", u"XTerm");
    writeRules("[Prod]\nexe=xterm\nsettitle=[PROD] %title%\n");
    desktop.at(1s, [&] {
        desktop.changeTitleAfterNextRead(terminal, u"vim");
        desktop.setTitleByApp(terminal, u"make");
    });
    watch();
    EXPECT_EQ(keptTitleOf(terminal), u"[PROD] vim");
}

// A title longer than a read holds is cut; %title% stands for the whole of it.
TEST(WatchModeLongTitles, ThePlaceholderTakesTheWholeTitleNeverACutOne) {
    const std::u16string first = std::u16string(290, u'a') + u"END";
    const std::u16string second = std::u16string(290, u'b') + u"END";
    for (const std::string settitle : {"[PROD] %title%", "%title%"}) {
        const std::u16string prefix = settitle == "%title%" ? u"" : u"[PROD] ";
        TempDirectory directory;
        TestDesktop desktop;
        RecordingLineWriter output;
        const auto window = desktop.add(u"app.exe", first, u"Frame");
        directory.write("quelvane.ini", "[Long]\nexe=app.exe\nsettitle=" + settitle + "\n");
        desktop.at(1s, [&] { EXPECT_EQ(desktop.window(window).spec.title, prefix + first) << settitle; });
        desktop.at(2s, [&] { desktop.setTitleByApp(window, second); });
        desktop.at(4s, [&] { desktop.requestStop(); });
        EXPECT_EQ(runProgram({u"/WATCH"}, (directory.path() / "quelvane").u16string(), desktop, output), 0);
        EXPECT_EQ(desktop.titleAtStop(window), prefix + second) << settitle;
        EXPECT_LE(desktop.titleChangesAtStop(window), 2) << settitle;
    }
}

TEST_F(WatchModeTest, RenamesAMatchingWindowThatOpensLater) {
    writeRules("[Mail]\nmatch=wildcard\ntitle=* - Mail\nsettitle=Post\n");
    platform::WindowHandle mail = 0;
    desktop.at(1s, [&] { desktop.add(u"other.exe", u"Inbox - Other", u"C"); });
    desktop.at(2s, [&] { mail = desktop.add(u"mail.exe", u"Inbox (3) - Mail", u"C"); });
    EXPECT_EQ(watch(), (Lines{u"Processing Mail", std::u16string(kNotFound), u"Processing Mail", std::u16string(kSuccess)}));
    EXPECT_EQ(keptTitleOf(mail), u"Post");
}

TEST_F(WatchModeTest, RuleMovesToAnotherMatchWhenItsWindowCloses) {
    const auto first = desktop.add(u"app.exe", u"Doc 1", u"Frame");
    writeRules("[Doc]\nexe=app.exe\nsettitle=Mine\n");
    platform::WindowHandle second = 0;
    desktop.at(1s, [&] { second = desktop.add(u"app.exe", u"Doc 2", u"Frame"); });  // held rule: left alone
    desktop.at(2s, [&] { desktop.destroyWindow(first); });
    EXPECT_EQ(watch(), (Lines{u"Processing Doc", std::u16string(kSuccess), u"Processing Doc", std::u16string(kSuccess)}));
    EXPECT_EQ(keptTitleOf(second), u"Mine");
}

TEST_F(WatchModeTest, RuleMovesToAnotherMatchWhenItsWindowClosedUnannounced) {
    const auto first = desktop.add(u"app.exe", u"Doc 1", u"Frame");
    writeRules("[Doc]\nexe=app.exe\nsettitle=Mine\n");
    platform::WindowHandle second = 0;
    desktop.at(1s, [&] { desktop.closeUnannounced(first); });
    desktop.at(2s, [&] { second = desktop.add(u"app.exe", u"Doc 2", u"Frame"); });
    EXPECT_EQ(watch(), (Lines{u"Processing Doc", std::u16string(kSuccess), u"Processing Doc", std::u16string(kSuccess)}));
    EXPECT_EQ(keptTitleOf(second), u"Mine");
}

TEST_F(WatchModeTest, AHeldWindowStaysHeldWhenAnIdenticalWindowAppears) {
    const auto held = desktop.add(u"app.exe", u"Report", u"Frame");
    writeRules("[Report]\ntitle=Report\nsettitle=Mine\n[Other]\ntitle=Mine\nsettitle=Theirs\n");
    platform::WindowHandle twin = 0;
    desktop.at(1s, [&] { twin = desktop.add(u"app.exe", u"Mine", u"Frame"); });  // shares the held window's key now
    desktop.at(2s, [&] { desktop.setTitleByApp(held, u"Report 2"); });
    const Lines lines = watch();
    EXPECT_EQ(keptTitleOf(held), u"Mine");
    // Both held "Mine" windows were ambiguous: the second rule never took either.
    EXPECT_EQ(keptTitleOf(twin), u"Mine");
    EXPECT_EQ(lines, (Lines{u"Processing Report", std::u16string(kSuccess), u"Processing Other", std::u16string(kNotFound),
                            u"Processing Report", std::u16string(kSuccess)}));
}

TEST_F(WatchModeTest, AWindowThatStopsBeingAmbiguousIsTaken) {
    const auto kept = desktop.add(u"app.exe", u"Twin", u"Frame");
    const auto twin = desktop.add(u"app.exe", u"Twin", u"Frame");
    writeRules("[Twin]\ntitle=Twin\nsettitle=Single\n");
    desktop.at(1s, [&] { desktop.destroyWindow(twin); });
    EXPECT_EQ(watch(), (Lines{u"Processing Twin", std::u16string(kNotFound), u"Processing Twin", std::u16string(kSuccess)}));
    EXPECT_EQ(keptTitleOf(kept), u"Single");
}

TEST_F(WatchModeTest, AWindowRenamedByTwoRulesBelongsToTheLast) {
    const auto window = desktop.add(u"app.exe", u"Doc", u"Frame");
    writeRules("[First]\ntitle=Doc\nsettitle=One\n[Second]\nexe=app.exe\nsettitle=Two\n");
    desktop.at(1s, [&] { desktop.setTitleByApp(window, u"Doc again"); });
    EXPECT_EQ(watch(), (Lines{u"Processing First", std::u16string(kSuccess), u"Processing Second", std::u16string(kSuccess),
                              u"Processing Second", std::u16string(kSuccess)}));
    EXPECT_EQ(keptTitleOf(window), u"Two");
}

TEST_F(WatchModeTest, ChangesOfToolStateAndClassCanMakeAWindowMatch) {
    const auto palette = desktop.add(u"app.exe", u"Palette", u"Tool", platform::memory::kToolWindow);
    const auto frame = desktop.add(u"app.exe", u"Main", u"Dialog");
    writeRules("[Palette]\ntitle=Palette\nsettitle=P\n[Frame]\nclass=Frame\nsettitle=F\n");
    desktop.at(1s, [&] { desktop.setKindByApp(palette, {}); });
    desktop.at(2s, [&] { desktop.setClassByApp(frame, u"Frame"); });
    watch();
    EXPECT_EQ(keptTitleOf(palette), u"P");
    EXPECT_EQ(keptTitleOf(frame), u"F");
}

TEST_F(WatchModeTest, RulesThatCannotWorkAreReportedOnlyAtTheFirstPass) {
    writeRules("[No criteria]\nsettitle=x\n[No new title]\nexe=app.exe\n[Bad match]\nmatch=glob\nexe=app.exe\nsettitle=x\n");
    desktop.at(1s, [&] { desktop.add(u"app.exe", u"New", u"Frame"); });
    // The rule file's problems come first, once, as at every read of it.
    EXPECT_EQ(watch(), (Lines{u"** Unknown match mode 'glob' for section [Bad match]",
                              u"Processing No criteria", u"** No search criteria specified for section",
                              u"Processing No new title", u"** Not 'settitle' for section", u"Processing Bad match",
                              u"** Unknown match mode 'glob' for section"}));
}

TEST_F(WatchModeTest, ARefusedRenameIsTriedAgainOnlyWhenTheDesktopChanges) {
    const auto locked = desktop.add(u"locked.exe", u"Locked", u"Frame");
    desktop.refuseTitleChanges(locked, 5);
    writeRules("[Locked]\nexe=locked.exe\nsettitle=Free\n");
    desktop.at(1s, [&] { desktop.add(u"other.exe", u"Other", u"Frame"); });  // cannot match: no retry
    desktop.at(2s, [&] { desktop.setTitleByApp(locked, u"Locked 2"); });    // may match: one retry
    const std::u16string failed = u"** Failed to set title - Last Error 0x00000005";
    EXPECT_EQ(watch(), (Lines{u"Processing Locked", failed, u"Processing Locked", failed}));
}

TEST_F(WatchModeTest, ARefusingWindowLeavesTheRuleToTheNextMatchAndIsTriedAgainOnlyWhenItChanges) {
    const auto locked = desktop.add(u"app.exe", u"A locked", u"Frame");
    desktop.refuseTitleChanges(locked, 5);
    writeRules("[App]\nexe=app.exe\nsettitle=Mine\n");
    platform::WindowHandle next = 0;
    desktop.at(1s, [&] { desktop.add(u"noise.exe", u"Noise", u"Frame"); });       // cannot match: no look
    desktop.at(2s, [&] { next = desktop.add(u"app.exe", u"B free", u"Frame"); });  // the locked one is passed over
    desktop.at(3s, [&] { desktop.setTitleByApp(locked, u"A locked 2"); });        // the rule holds one now
    const std::u16string failed = u"** Failed to set title - Last Error 0x00000005";
    EXPECT_EQ(watch(), (Lines{u"Processing App", failed, u"Processing App", std::u16string(kSuccess)}));
    EXPECT_EQ(keptTitleOf(next), u"Mine");
}

TEST_F(WatchModeTest, AWindowThatKeepsRefusingCostsBoundedLines) {
    const auto locked = desktop.add(u"app.exe", u"Locked", u"Frame");
    desktop.refuseTitleChanges(locked, 5);
    writeRules("[App]\nexe=app.exe\nsettitle=Mine\n");
    for (int i = 1; i <= 1000; ++i) {  // a new title every 10 ms for 10 s
        desktop.at(std::chrono::milliseconds(10 * i), [&, i] { desktop.setTitleByApp(locked, u"Locked " + std::u16string(1, char16_t(u'0' + i % 10))); });
    }
    const Lines lines = watch();
    // Tried as often as a title may be set back: a burst of three, then five a second.
    EXPECT_LE(lines.size(), 2u * (1 + 3 + 5 * 10 + 1));
    EXPECT_GE(lines.size(), 2u * (5 * 10 - 2));
}

// A held window whose handle comes to name another application's window: the
// stranger is no longer held, and never renamed.
TEST_F(WatchModeTest, AStrangerThatGetsAHeldWindowsHandleIsLeftAlone) {
    for (const bool announced : {true, false}) {
        TestDesktop strangers;
        TempDirectory place;
        RecordingLineWriter lines;
        const auto held = strangers.add(u"app.exe", u"Doc", u"Frame");
        place.write("quelvane.ini", "[Held]\ntitle=Doc\nsettitle=Mine\n");
        strangers.at(1s, [&] { strangers.replaceWindow(held, {u"Stranger", u"Other", strangers.processOf(u"other.exe"), {}}, announced); });
        strangers.at(2s, [&] { strangers.setTitleByApp(held, u"Stranger 2"); });
        EXPECT_EQ(runProgram({u"/WATCH"}, (place.path() / "quelvane").u16string(), strangers, lines), 0);
        EXPECT_EQ(lines.lines().size(), 5u) << "announced " << announced << ": the first pass and the stop only";
        EXPECT_EQ(strangers.window(held).spec.title, u"Stranger 2");
    }
}

// The application closes a held window and opens another in the same burst,
// and the new one gets the same handle (its own id allocator hands it out
// again): same class, same process, but another document. The hold ended
// with the close; the new window is taken only by a rule that matches it.
TEST_F(WatchModeTest, ANewWindowWithAClosedHeldWindowsHandleIsNotHeld) {
    TestDesktop editor;
    TempDirectory place;
    RecordingLineWriter lines;
    const auto docA = editor.add(u"editor.exe", u"Doc A - Editor", u"EditorFrame");
    place.write("quelvane.ini", "[Secret]\ntitle=Doc A - Editor\nsettitle=SECRET PROJECT A\n"
                                "[Other]\ntitle=Doc C - Editor\nsettitle=PROJECT C\n");
    const platform::ProcessId process = editor.window(docA).spec.processId;
    editor.at(1s, [&] { editor.replaceWindow(docA, {u"Doc B - Editor", u"EditorFrame", process, {}}, true); });
    editor.at(2s, [&] { EXPECT_EQ(editor.window(docA).spec.title, u"Doc B - Editor"); });
    editor.at(3s, [&] { editor.setTitleByApp(docA, u"Doc B - Editor (2)"); });
    editor.at(4s, [&] { EXPECT_EQ(editor.window(docA).spec.title, u"Doc B - Editor (2)"); });
    // A rule that matches the new window takes it, as any new window.
    editor.at(5s, [&] { editor.replaceWindow(docA, {u"Doc C - Editor", u"EditorFrame", process, {}}, true); });
    editor.at(6s, [&] { EXPECT_EQ(editor.window(docA).spec.title, u"PROJECT C"); });
    EXPECT_EQ(runProgram({u"/WATCH"}, (place.path() / "quelvane").u16string(), editor, lines), 0);
    const Lines& said = lines.lines();
    EXPECT_EQ(std::count(said.begin(), said.end(), u"Processing Secret"), 1) << "the first pass alone";
    EXPECT_EQ(std::count(said.begin(), said.end(), u"Processing Other"), 2) << "the first pass, and the new window";
}

// The same, with the close told one report late: the report the keeper acts
// on brings only the new window's change, the destroy comes in the next one.
// What the desktop has told already keeps the held title off the new window.
TEST_F(WatchModeTest, ANewWindowWithAHeldWindowsHandleIsNotHeldWhenTheCloseIsToldLate) {
    TestDesktop editor;
    TempDirectory place;
    RecordingLineWriter lines;
    const auto docA = editor.add(u"editor.exe", u"Doc A - Editor", u"EditorFrame");
    place.write("quelvane.ini", "[Secret]\ntitle=Doc A - Editor\nsettitle=SECRET PROJECT A\n"
                                "[Other]\ntitle=Doc C - Editor\nsettitle=PROJECT C\n");
    const platform::ProcessId process = editor.window(docA).spec.processId;
    editor.at(1s, [&] { EXPECT_EQ(editor.window(docA).spec.title, u"SECRET PROJECT A"); });
    editor.at(2s, [&] { editor.replaceWindowToldLate(docA, {u"Doc B - Editor", u"EditorFrame", process, {}}); });
    editor.at(3s, [&] { EXPECT_EQ(editor.window(docA).spec.title, u"Doc B - Editor"); });
    editor.at(4s, [&] { editor.setTitleByApp(docA, u"Doc B - Editor (2)"); });
    editor.at(5s, [&] { EXPECT_EQ(editor.window(docA).spec.title, u"Doc B - Editor (2)"); });
    // A rule that matches the next new window takes it, as any new window.
    editor.at(6s, [&] { editor.replaceWindowToldLate(docA, {u"Doc C - Editor", u"EditorFrame", process, {}}); });
    editor.at(7s, [&] { EXPECT_EQ(editor.window(docA).spec.title, u"PROJECT C"); });
    EXPECT_EQ(runProgram({u"/WATCH"}, (place.path() / "quelvane").u16string(), editor, lines), 0);
    EXPECT_EQ(editor.titleChangesAtStop(docA), 1) << "the last window to get the handle: PROJECT C alone";
    const Lines& said = lines.lines();
    EXPECT_EQ(std::count(said.begin(), said.end(), u"Processing Secret"), 1) << "the first pass alone";
    EXPECT_EQ(std::count(said.begin(), said.end(), u"Processing Other"), 2) << "the first pass, and the new window";
}

TEST_F(WatchModeTest, AWindowThatFightsBackIsSetBackAtMostFiveTimesASecond) {
    const auto stubborn = desktop.add(u"app.exe", u"Mine!", u"Frame");
    desktop.fightBack(stubborn, u"Mine!");
    writeRules("[Stubborn]\nexe=app.exe\nsettitle=Yours\n");
    desktop.at(10s, [&] { desktop.requestStop(); });  // it would go on for ever
    watch();
    const int changes = desktop.titleChangesAtStop(stubborn);
    // A burst of three at once, then five a second.
    EXPECT_LE(changes, 1 + 3 + 5 * 10);
    EXPECT_GE(changes, 5 * 10 - 2);
    // Each wait is for a set-back or an event, never a spin.
    EXPECT_LE(desktop.waits(), 2 * changes + 4);
}

TEST_F(WatchModeTest, AnApplicationChangingItsTitleNowAndThenIsAnsweredAtOnceEveryTime) {
    const auto clock = desktop.add(u"clock.exe", u"12:00:00", u"Clock");
    writeRules("[Clock]\nexe=clock.exe\nsettitle=Time\n");
    for (int tick = 1; tick <= 50; ++tick) {
        const auto when = std::chrono::milliseconds(200 * tick);
        desktop.at(when, [&, tick] { desktop.setTitleByApp(clock, u"12:00:" + std::u16string(1, char16_t(u'0' + tick % 10))); });
        expectTitleAt(when + 1ms, clock, u"Time");
    }
    watch();
    EXPECT_EQ(desktop.titleChangesAtStop(clock), 51);
}

TEST_F(WatchModeTest, ASavedRuleFileIsReadAgainOnceItsWritesSettle) {
    const auto editor = desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    const auto calc = desktop.add(u"calc.exe", u"Calculator", u"CalcFrame");
    writeRules("[Editor]\nexe=notepad.exe\nsettitle=Scratch pad\n");
    desktop.at(1s, [&] { saveRules("[Calc]\nexe=calc.exe\nsettitle=Sums\n"); });
    desktop.at(1050ms, [&] { desktop.touchRuleFile(); });  // a second write of the same save
    expectTitleAt(1100ms, calc, u"Calculator");             // not read before the writes settle
    expectTitleAt(1300ms, calc, u"Sums");
    // The old rule holds nothing any more.
    desktop.at(2s, [&] { desktop.setTitleByApp(editor, u"notes.txt - Notepad"); });
    EXPECT_EQ(watch(), (Lines{u"Processing Editor", std::u16string(kSuccess),
                              u"-- Read the saved rule file: 1 rule added, 1 removed", u"Processing Calc",
                              std::u16string(kSuccess)}));
    EXPECT_EQ(keptTitleOf(editor), u"notes.txt - Notepad");
    EXPECT_EQ(std::count(output.lines().begin(), output.lines().end(), output.lines().front()), 1);  // one banner
}

TEST_F(WatchModeTest, ASaveIsReadWithinASecondHoweverBusyTheDirectoryIs) {
    desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    const auto calc = desktop.add(u"calc.exe", u"Calculator", u"CalcFrame");
    writeRules("[Editor]\nexe=notepad.exe\nsettitle=Scratch pad\n");
    desktop.at(1s, [&] { saveRules("[Calc]\nexe=calc.exe\nsettitle=Sums\n"); });
    // A log beside the rule file, written every 50 ms for five seconds.
    for (auto at = 1s + 50ms; at < 6s; at += 50ms) {
        desktop.at(at, [&] {
            directory.write("busy.log", "x");
            desktop.touchRuleFile();
        });
    }
    expectTitleAt(2000ms, calc, u"Sums");
    watch();
}

TEST_F(WatchModeTest, AChangeBesideTheRuleFileIsNoReasonToReadItAgain) {
    desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    writeRules("[Editor]\nexe=notepad.exe\nsettitle=Scratch pad\n");
    desktop.at(1s, [&] {
        directory.write("unrelated.log", "x");
        desktop.touchRuleFile();
    });
    EXPECT_EQ(watch(), (Lines{u"Processing Editor", std::u16string(kSuccess)}));
}

TEST_F(WatchModeTest, ARuleFileThatGoesAwayIsReportedOnceAndAwaited) {
    const auto editor = desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    writeRules("[Editor]\nexe=notepad.exe\nsettitle=Scratch pad\n");
    desktop.at(1s, [&] {
        std::filesystem::remove(directory.path() / "quelvane.ini");
        desktop.touchRuleFile();
    });
    desktop.at(2s, [&] { desktop.touchRuleFile(); });
    desktop.at(3s, [&] { desktop.setTitleByApp(editor, u"Back to the app"); });  // no hold any more
    desktop.at(4s, [&] { saveRules("[Editor]\nexe=notepad.exe\nsettitle=Scratch pad\n"); });
    EXPECT_EQ(watch(), (Lines{u"Processing Editor", std::u16string(kSuccess), std::u16string(kNoRuleFile),
                              u"-- Read the saved rule file: 1 rule added", u"Processing Editor", std::u16string(kSuccess)}));
    EXPECT_EQ(keptTitleOf(editor), u"Scratch pad");
}

// After a save the desktop is taken as its applications have it: a window the
// keeper renamed matches, and expands %title%, with its application's title.
TEST_F(WatchModeTest, ASaveNeverBuildsOnTheKeepersOwnTitles) {
    const auto logo = desktop.add(u"xlogo", u"Logo", u"XLogo");
    writeRules("[P]\nmatch=wildcard\ntitle=*Logo*\nsettitle=[PROD] %title%\n");
    const std::vector<std::pair<std::string, std::u16string>> saves = {
        {"[P]\nmatch=wildcard\ntitle=*Logo*\nsettitle=[PRD] %title%\n", u"[PRD] Logo"},
        {"[P]\nmatch=wildcard\ntitle=*Logo*\nsettitle=[PROD] %title%\n", u"[PROD] Logo"},
        {"[P]\nmatch=wildcard\ntitle=*Logo*\nsettitle=[PROD] %title%\n[Q]\ntitle=x\nsettitle=y\n", u"[PROD] Logo"},
        {"[P]\nmatch=wildcard\ntitle=*Logo*\nsettitle=<%title%>\n", u"<Logo>"},
    };
    for (std::size_t i = 0; i < saves.size(); ++i) {
        const auto when = std::chrono::seconds(i + 1);
        desktop.at(when, [&, i] { saveRules(saves[i].first); });
        expectTitleAt(when + 500ms, logo, saves[i].second);
    }
    watch();
}

TEST_F(WatchModeTest, ARuleKeptAsItWasOverASaveKeepsItsWindow) {
    const auto held = desktop.add(u"app.exe", u"GHeld", u"Frame");
    const auto other = desktop.add(u"other.exe", u"Other", u"Frame");
    writeRules("[Held]\ntitle=GHeld\nsettitle=Held Renamed\n");
    desktop.at(1s, [&] { saveRules("[Held]\ntitle=GHeld\nsettitle=Held Renamed\n[Other]\nexe=other.exe\nsettitle=O\n"); });
    desktop.at(2s, [&] { desktop.setTitleByApp(held, u"GHeld 2"); });  // still held: set back
    EXPECT_EQ(watch(), (Lines{u"Processing Held", std::u16string(kSuccess), u"-- Read the saved rule file: 1 rule added",
                              u"Processing Other", std::u16string(kSuccess),
                              u"Processing Held", std::u16string(kSuccess)}));
    EXPECT_EQ(keptTitleOf(held), u"Held Renamed");
    EXPECT_EQ(keptTitleOf(other), u"O");
    EXPECT_EQ(desktop.titleChangesAtStop(held), 2) << "not renamed again by the save";
}

TEST_F(WatchModeTest, ASaveThatChangesNoRuleRenamesNothing) {
    const auto editor = desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    writeRules("[Editor]\nexe=notepad.exe\nsettitle=Scratch pad\n[Absent]\nexe=absent.exe\nsettitle=x\n");
    desktop.at(1s, [&] { saveRules("[Editor]\nexe=notepad.exe\nsettitle=Scratch pad\n[Absent]\nexe=absent.exe\nsettitle=x\n"); });
    desktop.at(2s, [&] { saveRules("; a comment\n[Editor]\nexe = notepad.exe\nsettitle=Scratch pad\n[Absent]\nexe=absent.exe\nsettitle=x\n"); });
    // The same bytes are not read again; the same rules, written otherwise, say so.
    EXPECT_EQ(watch(), (Lines{u"Processing Editor", std::u16string(kSuccess), u"Processing Absent", std::u16string(kNotFound),
                              u"-- Read the saved rule file: no rule changed"}));
    EXPECT_EQ(desktop.titleChangesAtStop(editor), 1);
}

#ifndef _WIN32
TEST_F(WatchModeTest, AnUnreadableRuleFileIsReportedOnceForEachReasonAndTheRulesStay) {
    const auto editor = desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    writeRules("[Editor]\nexe=notepad.exe\nsettitle=Scratch pad\n");
    const std::filesystem::path ruleFile = directory.path() / "quelvane.ini";
    const auto replaceWith = [&](const std::function<void(const std::filesystem::path&)>& aMake) {
        const std::filesystem::path made = directory.path() / "made";
        aMake(made);
        std::filesystem::rename(made, ruleFile);
        desktop.touchRuleFile();
    };
    const auto fifo = [](const std::filesystem::path& aPath) { ASSERT_EQ(::mkfifo(aPath.c_str(), 0600), 0); };
    const auto huge = [](const std::filesystem::path& aPath) {
        std::ofstream(aPath).put('[');
        std::filesystem::resize_file(aPath, (64u << 20) + 1);
    };
    desktop.at(1s, [&] { replaceWith(fifo); });
    desktop.at(2s, [&] { desktop.setTitleByApp(editor, u"Changed"); });  // still held
    desktop.at(3s, [&] { replaceWith(fifo); });                          // the same reason again
    desktop.at(4s, [&] { replaceWith(huge); });                          // another reason
    desktop.at(5s, [&] { saveRules("[Editor]\nexe=notepad.exe\nsettitle=Scratch pad 2\n"); });
    const std::u16string prefix = u"** Could not read configuration file " + ruleFile.u16string() + u" - ";
    EXPECT_EQ(watch(), (Lines{u"Processing Editor", std::u16string(kSuccess), prefix + u"Not a regular file",
                              u"Processing Editor", std::u16string(kSuccess),
                              prefix + u"Larger than 64 MiB, the most a rule file may hold",
                              u"-- Read the saved rule file: 1 rule changed", u"Processing Editor", std::u16string(kSuccess)}));
    EXPECT_EQ(keptTitleOf(editor), u"Scratch pad 2");
}

TEST_F(WatchModeTest, WatchesTheRuleFileOfTheUserConfigurationDirectoryWhenThatIsTheOneUsed) {
    // Nothing beside the executable: the user's rule file is the one read,
    // watched and read again.
    const TempDirectory config;
    const testing::ScopedEnvironment xdg("XDG_CONFIG_HOME", config.path().string());
    std::filesystem::create_directories(config.path() / "quelvane");
    config.write("quelvane/quelvane.ini", "[Editor]\nexe=notepad.exe\nsettitle=Scratch pad\n");
    desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    const auto calc = desktop.add(u"calc.exe", u"Calculator", u"CalcFrame");
    desktop.at(1s, [&] {
        config.write("quelvane/quelvane.ini", "[Calc]\nexe=calc.exe\nsettitle=Sums\n");
        desktop.touchRuleFile();
    });
    EXPECT_EQ(watch(), (Lines{u"Processing Editor", std::u16string(kSuccess),
                              u"-- Read the saved rule file: 1 rule added, 1 removed", u"Processing Calc",
                              std::u16string(kSuccess)}));
    const std::vector<std::filesystem::path>& watched = desktop.watchedRuleFiles();
    EXPECT_NE(std::find(watched.begin(), watched.end(), config.path() / "quelvane" / "quelvane.ini"), watched.end());
    EXPECT_EQ(keptTitleOf(calc), u"Sums");
}

TEST_F(WatchModeTest, EveryPlaceTheRuleFileMayBeIsWatchedAndTheOneUsedIsDecidedAgain) {
    const TempDirectory config;  // no quelvane directory in it yet
    const testing::ScopedEnvironment xdg("XDG_CONFIG_HOME", config.path().string());
    const auto calc = desktop.add(u"calc.exe", u"Calculator", u"CalcFrame");
    desktop.at(1s, [&] {
        std::filesystem::create_directories(config.path() / "quelvane");
        config.write("quelvane/quelvane.ini", "[Calc]\nexe=calc.exe\nsettitle=Sums\n");
        desktop.touchRuleFile();
    });
    expectTitleAt(1500ms, calc, u"Sums");
    // One beside the executable takes over, as for a new run.
    desktop.at(2s, [&] { saveRules("[Beside]\nexe=calc.exe\nsettitle=Beside\n"); });
    expectTitleAt(2500ms, calc, u"Beside");
    EXPECT_EQ(watch(), (Lines{std::u16string(kNoRuleFile), u"-- Read the saved rule file: 1 rule added",
                              u"Processing Calc", std::u16string(kSuccess),
                              u"-- Read the saved rule file: 1 rule added, 1 removed", u"Processing Beside",
                              std::u16string(kSuccess)}));
    EXPECT_EQ(desktop.watchedRuleFiles(), (std::vector<std::filesystem::path>{
                                              directory.path() / "quelvane.ini", config.path() / "quelvane" / "quelvane.ini"}));
}
#endif

// A new title no rule could take the window by is not even read; one a rule
// could take it by costs one read.
TEST(WatchModeUnrelatedTitles, ATitleChangeCostsAReadOnlyWhereARuleCouldTakeTheWindowByIt) {
    struct Case {
        const char* name;
        std::string rules;
        int reads;  // of the 100 changes
    };
    const std::vector<Case> cases = {
        {"no rule could take it", "[Absent]\nexe=absent.exe\nsettitle=x\n", 0},
        {"a rule could take it by its title", "[Absent]\ntitle=Nothing\nsettitle=x\n", 100},
    };
    for (const Case& each : cases) {
        testing::WatchRun run;
        for (int i = 0; i < 2000; ++i) {
            run.desktop.add(u"app.exe",
                            u"Window " + std::u16string(1, char16_t(u'A' + i % 26)) +
                                std::u16string(1, char16_t(u'a' + i / 26 % 26)) + std::u16string(1, char16_t(u'a' + i / 676)),
                            u"C");
        }
        const auto noisy = run.desktop.add(u"term.exe", u"bash", u"Term");
        run.writeRules(each.rules);
        int readsBefore = 0;
        run.desktop.at(1s, [&] { readsBefore = run.desktop.factReads(); });
        for (int i = 0; i < 100; ++i) {
            run.desktop.at(1s + std::chrono::milliseconds(i + 1), [&, i] {
                run.desktop.setTitleByApp(noisy, u"bash " + std::u16string(1, char16_t(u'0' + i % 10)));
            });
        }
        run.desktop.at(2s, [&] { EXPECT_EQ(run.desktop.factReads() - readsBefore, each.reads) << each.name; });
        run.watch();
        EXPECT_EQ(run.desktop.enumerations(), 1) << each.name;
    }
}

// 1,000 windows no rule holds change their titles at once, the held one
// last, each read taking a millisecond as a round trip to a window server
// does: the held window is set back first, before any of the others is read.
// Those a rule could take by their titles are read after it, and one that
// now matches is taken.
TEST(WatchModeBurst, ABurstOfUnrelatedTitlesDoesNotHoldBackTheHeldWindowsSetBack) {
    struct Case {
        const char* name;
        std::string moreRules;
        int readsOfEachOther;  // by the end of the run
        bool oneTaken;         // the window retitled "Wanted" is taken
    };
    const std::vector<Case> cases = {
        {"no rule could take them", "[New]\nclass=New\nsettitle=Fresh\n", 0, false},
        {"a rule could take them by their titles", "[Wanted]\ntitle=Wanted\nsettitle=Found\n", 1, true},
    };
    for (const Case& each : cases) {
        testing::WatchRun run;
        std::vector<platform::WindowHandle> others;
        for (int i = 0; i < 1000; ++i) others.push_back(run.desktop.add(u"app.exe", u"Other " + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(1, char16_t(u'a' + i / 26)), u"Other"));
        const auto held = run.desktop.add(u"held.exe", u"Held", u"Held");
        run.writeRules("[Held]\nexe=held.exe\nsettitle=Kept\n" + each.moreRules);
        std::vector<int> readsBefore;  // by the first pass
        run.desktop.at(1s, [&] {
            for (const platform::WindowHandle other : others) readsBefore.push_back(run.desktop.factReadsOf(other));
            run.desktop.readSlowly(1ms);
            for (std::size_t i = 0; i < others.size(); ++i) {
                run.desktop.setTitleByApp(others[i], i == 500 ? u"Wanted" : u"Burst " + std::u16string(1, char16_t(u'A' + i % 26)));
            }
            run.desktop.setTitleByApp(held, u"Held again");
        });
        // Read, set back and read again: a few milliseconds, not a thousand.
        run.expectTitleAt(1005ms, held, u"Kept");
        run.watch();
        for (std::size_t i = 0; i < others.size(); ++i) {
            if (each.oneTaken && i == 500) continue;  // read again as it is taken
            ASSERT_EQ(run.desktop.factReadsOf(others[i]) - readsBefore.at(i), each.readsOfEachOther)
                << each.name << ": window " << i;
        }
        EXPECT_EQ(run.keptTitleOf(others[500]), each.oneTaken ? u"Found" : u"Wanted") << each.name;
    }
}

// Where a close may go unannounced, a rule of the first window that holds a
// window may have lost it unseen: a new title it could take is read at once.
TEST_F(WatchModeTest, WhereACloseMayGoUnannouncedANewTitleARuleThatHoldsAWindowCouldTakeIsRead) {
    desktop.mayLeaveUnannounced({false, true});
    const auto first = desktop.add(u"app.exe", u"Wanted", u"Frame");
    const auto second = desktop.add(u"app.exe", u"Not yet", u"Frame");
    writeRules("[Wanted]\ntitle=Wanted\nsettitle=Found\n");
    desktop.at(500ms, [&] {
        desktop.closeUnannounced(first);
        desktop.setTitleByApp(second, u"Wanted");
    });
    expectTitleAt(501ms, second, u"Found");  // before the keeper's own look, a second after it started
    desktop.at(600ms, [&] { desktop.requestStop(); });
    watch();
}

// A rule of the first window that holds its window cannot take another: the
// new titles are left unread, and read when it loses its window and looks again.
TEST_F(WatchModeTest, ANewTitleLeftUnreadIsReadWhenARuleLosesItsWindow) {
    const auto first = desktop.add(u"app.exe", u"Wanted", u"Frame");
    const auto second = desktop.add(u"app.exe", u"Not yet", u"Frame");
    writeRules("[Wanted]\ntitle=Wanted\nsettitle=Found\n");
    int readsOfSecond = -1;
    desktop.at(1s, [&] {
        readsOfSecond = desktop.factReadsOf(second);
        desktop.setTitleByApp(second, u"Wanted");
    });
    desktop.at(2s, [&] {
        readsOfSecond = desktop.factReadsOf(second) - readsOfSecond;
        desktop.destroyWindow(first);
    });
    expectTitleAt(2001ms, second, u"Found");
    watch();
    EXPECT_EQ(readsOfSecond, 0) << "the rule held its window: nothing to read the new title for";
}

TEST_F(WatchModeTest, AFailedWriteEndsTheWatch) {
    const auto editor = desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    writeRules("[Editor]\nexe=notepad.exe\nsettitle=Scratch pad\n");
    desktop.at(1s, [&] { desktop.setTitleByApp(editor, u"Changed"); });
    output.failFromLine(4);  // banner, progress, and the first pass's two lines get through
    EXPECT_THROW(runProgram({u"/WATCH"}, (directory.path() / "quelvane").u16string(), desktop, output), std::system_error);
}

}  // namespace
}  // namespace quelvane::watch_mode_test

namespace quelvane::watch_mode_test {
namespace {

// Pause, Resume and Reload, as the keeper's menu, /RELOAD or SIGHUP ask.
TEST_F(WatchModeTest, NothingIsSetBackWhilePausedAndResumingSetsItBack) {
    const auto window = desktop.add(u"app.exe", u"Doc", u"Frame");
    writeRules("[Doc]\nexe=app.exe\nsettitle=Mine\n");
    desktop.at(1s, [&] { desktop.requestPause(true); });
    desktop.at(2s, [&] { desktop.setTitleByApp(window, u"Doc changed"); });
    desktop.at(3s, [&] { EXPECT_EQ(keptTitleOf(window), u"Doc changed"); });
    desktop.at(4s, [&] { desktop.requestPause(false); });
    EXPECT_EQ(watch(), (Lines{u"Processing Doc", std::u16string(kSuccess), u"-- Paused: no title is kept until resumed",
                              u"-- Resumed", u"Processing Doc", std::u16string(kSuccess)}));
    EXPECT_EQ(keptTitleOf(window), u"Mine");
}

TEST_F(WatchModeTest, AReloadAskedForAppliesEveryRuleAgain) {
    const auto window = desktop.add(u"app.exe", u"Doc", u"Frame");
    writeRules("[Doc]\nexe=app.exe\nsettitle=Mine\n[Later]\nexe=later.exe\nsettitle=Later\n");
    desktop.at(1s, [&] { desktop.requestReload(); });
    EXPECT_EQ(watch(), (Lines{u"Processing Doc", std::u16string(kSuccess), u"Processing Later",
                              std::u16string(kNotFound), u"-- Reading the rule file again, as asked",
                              u"Processing Doc", std::u16string(kSuccess), u"Processing Later",
                              std::u16string(kNotFound)}));
    EXPECT_EQ(keptTitleOf(window), u"Mine");
}

// A reload asked for while paused is not dropped unseen: the keeper says it
// will read the file on resuming, and does.
TEST_F(WatchModeTest, AReloadAskedForWhilePausedIsSaidAndDoneOnResuming) {
    const auto window = desktop.add(u"app.exe", u"Doc", u"Frame");
    writeRules("[Doc]\nexe=app.exe\nsettitle=Mine\n");
    desktop.at(1s, [&] { desktop.requestPause(true); });
    desktop.at(2s, [&] { writeRules("[Doc]\nexe=app.exe\nsettitle=Changed while paused\n"); });
    desktop.at(3s, [&] { desktop.requestReload(); });
    desktop.at(4s, [&] { EXPECT_EQ(titleOf(window), u"Doc") << "given back while paused, nothing renamed"; });
    desktop.at(5s, [&] { desktop.requestPause(false); });
    EXPECT_EQ(watch(), (Lines{u"Processing Doc", std::u16string(kSuccess), u"-- Paused: no title is kept until resumed",
                              u"-- Paused: the rule file is read again on resuming", u"-- Resumed", u"Processing Doc",
                              std::u16string(kSuccess)}));
    EXPECT_EQ(keptTitleOf(window), u"Changed while paused");
}

}  // namespace
}  // namespace quelvane::watch_mode_test
