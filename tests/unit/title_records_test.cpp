// The application's own title, remembered on the window: plain runs that
// change nothing when repeated, keepers that give titles back (stop, pause, a
// rule removed), /RESTORE, and rules that leave hidden windows alone.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/portable/title_record_text.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/watch_mode_fixture.h"
#include "tool/keeper/keeper_control.h"
#include "tool/program/program.h"

namespace quelvane {
namespace {

using namespace std::chrono_literals;
using platform::WindowHandle;
using testing::kNotFound;
using testing::kSuccess;
using testing::Lines;
using testing::RecordingLineWriter;
using TitleRecordsTest = testing::WatchModeFixture;

const std::u16string kSuccessLine(kSuccess);

// Runs quelvane with someArguments; the lines after the banner and "Finding windows...".
Lines runOnce(testing::WatchRun& aRun, std::vector<std::u16string> someArguments = {}) {
    RecordingLineWriter output;
    runProgram(someArguments, (aRun.directory.path() / "quelvane").u16string(), aRun.desktop, output);
    const Lines& all = output.lines();
    return all.size() < 2 ? Lines{} : Lines(all.begin() + 2, all.end());
}

TEST(TitleRecordText, ReadsBackWhatItWroteAndNothingElse) {
    for (const platform::TitleRecord& record : {platform::TitleRecord{u"[X] PROD 3", u"PROD 3"},
                                               platform::TitleRecord{u"Renamed", u""},
                                               platform::TitleRecord{u"\u4e16 \U0001F600\n12\n", u"a\nb"}}) {
        EXPECT_EQ(platform::decodeTitleRecord(platform::encodeTitleRecord(record)), record);
    }
    const std::string good = platform::encodeTitleRecord({u"New", u"Old"});
    for (const std::string& bad : {std::string(), std::string("New\nOld"), good.substr(0, good.find('\n') + 1),
                                   std::string("quelvane-title-record 1\n99\nNewOld"),
                                   std::string("quelvane-title-record 1\n-1\nNewOld"),
                                   std::string("quelvane-title-record 1\n3x\nNewOld"),
                                   std::string("quelvane-title-record 2\n3\nNewOld")}) {
        EXPECT_EQ(platform::decodeTitleRecord(bad), std::nullopt) << bad;
    }
}

// Run once, run again: the titles of running once, whatever the rule makes
// of the application's title.
TEST_F(TitleRecordsTest, APlainRunRepeatedChangesNothing) {
    struct Case {
        const char* settitle;
        std::u16string appTitle, once, afterOwn;  // afterOwn: once the application has set "Own"
    };
    const std::vector<Case> cases = {
        {"[X] %title%", u"PROD 3", u"[X] PROD 3", u"[X] Own"},
        {"%title% (held)", u"MAIL", u"MAIL (held)", u"Own (held)"},
        {"[%n%] %title%", u"", u"[1] (untitled)", u"[1] Own"},
        {"Fixed", u"Clock", u"Fixed", u"Fixed"},
    };
    for (const Case& each : cases) {
        testing::WatchRun run;
        const WindowHandle window = run.desktop.add(u"app.exe", each.appTitle, u"Frame");
        run.writeRules(std::string("[App]\nexe=app.exe\nsettitle=") + each.settitle + "\n");
        for (int time = 1; time <= 3; ++time) {
            EXPECT_EQ(runOnce(run), (Lines{u"Processing App", kSuccessLine})) << each.settitle;
            EXPECT_EQ(run.titleOf(window), each.once) << each.settitle << ", run " << time;
        }
        // The application sets a title of its own: the record no longer applies.
        run.desktop.setTitleByApp(window, u"Own");
        runOnce(run);
        EXPECT_EQ(run.titleOf(window), each.afterOwn) << each.settitle;
    }
}

TEST_F(TitleRecordsTest, AMatchIsMadeOnTheApplicationsTitleNotOnTheOneWritten) {
    const WindowHandle window = desktop.add(u"app.exe", u"Inbox", u"Frame");
    writeRules("[Mail]\ntitle=Inbox\nsettitle=MAIL (held)\n");
    runOnce(*this);
    EXPECT_EQ(runOnce(*this), (Lines{u"Processing Mail", kSuccessLine})) << "found again by its own title";
    EXPECT_EQ(titleOf(window), u"MAIL (held)");
}

// A keeper killed hard gives nothing back; the next one, or a plain run,
// knows the application's titles from the records.
TEST_F(TitleRecordsTest, AKeeperStartedAfterAnotherRunNeverCompounds) {
    const WindowHandle shell = desktop.add(u"term.exe", u"shell", u"Term");
    writeRules("[Term]\nexe=term.exe\nsettitle=[1] %title%\n");
    runOnce(*this);
    desktop.at(1s, [&] { desktop.setTitleByApp(shell, u"vim"); });
    expectTitleAt(1001ms, shell, u"[1] vim");
    EXPECT_EQ(watch(), (Lines{u"Processing Term", kSuccessLine, u"Processing Term", kSuccessLine}));
    EXPECT_EQ(keptTitleOf(shell), u"[1] vim");
    EXPECT_EQ(titleOf(shell), u"vim") << "given back at the stop: the application's latest own title";
    EXPECT_EQ(desktop.window(shell).record, std::nullopt) << "nothing left to give back";
}

TEST_F(TitleRecordsTest, PauseGivesEveryTitleBackAndResumeTakesThemAgain) {
    const WindowHandle clock = desktop.add(u"clock.exe", u"12:00", u"Clock");
    const WindowHandle mail = desktop.add(u"mail.exe", u"Inbox", u"Mail");
    writeRules("[Clock]\nexe=clock.exe\nsettitle=Clock!\n[Mail]\nexe=mail.exe\nsettitle=%title% (held)\n");
    desktop.at(1s, [&] { desktop.requestPause(true); });
    expectTitleAt(1001ms, clock, u"12:00");
    expectTitleAt(1001ms, mail, u"Inbox");
    desktop.at(2s, [&] { desktop.setTitleByApp(mail, u"Inbox (1)"); });
    expectTitleAt(2001ms, mail, u"Inbox (1)");
    desktop.at(3s, [&] { desktop.requestPause(false); });
    expectTitleAt(3001ms, clock, u"Clock!");
    expectTitleAt(3001ms, mail, u"Inbox (1) (held)");
    watch();
    EXPECT_EQ(titleOf(clock), u"12:00");
    EXPECT_EQ(titleOf(mail), u"Inbox (1)");
}

// A save that removes or changes a rule: what no rule takes any more is its
// application's again; what another rule takes is that rule's.
TEST_F(TitleRecordsTest, ASaveGivesBackTheWindowsNoRuleTakesAnyMore) {
    const WindowHandle clock = desktop.add(u"clock.exe", u"12:00", u"Clock");
    const WindowHandle mail = desktop.add(u"mail.exe", u"Inbox", u"Mail");
    const WindowHandle rules = desktop.add(u"edit.exe", u"quelvane.ini", u"Edit");
    writeRules("[Clock]\nexe=clock.exe\nsettitle=Clock!\n[Mail]\nexe=mail.exe\nsettitle=MAIL\n"
               "[Rules]\nexe=edit.exe\nsettitle=RULES\n");
    desktop.at(1s, [&] { saveRules("[Mail]\nexe=mail.exe\nsettitle=MAIL\n[Editor]\nclass=Edit\nsettitle=EDIT\n"); });
    expectTitleAt(2s, clock, u"12:00");
    expectTitleAt(2s, mail, u"MAIL");
    expectTitleAt(2s, rules, u"EDIT");
    desktop.at(3s, [&] { saveRules("[Mail]\nexe=mail.exe\nsettitle=MAIL\n"); });
    expectTitleAt(4s, rules, u"quelvane.ini");
    expectTitleAt(4s, mail, u"MAIL");
    watch();
    EXPECT_EQ(desktop.titleChangesAtStop(clock), 2) << "renamed, then given back once";
}

TEST_F(TitleRecordsTest, AWindowWhoseApplicationSetItsOwnTitleIsLeftAsItIsAtTheStop) {
    const WindowHandle window = desktop.add(u"app.exe", u"Own", u"Frame");
    writeRules("[App]\nexe=app.exe\nsettitle=Renamed\n");
    // Refused from then on: its own title stays, and nothing is given back over it.
    desktop.at(1s, [&] {
        desktop.refuseTitleChanges(window, 5);
        desktop.setTitleByApp(window, u"Own again");
    });
    watch();
    EXPECT_EQ(titleOf(window), u"Own again");
}

TEST_F(TitleRecordsTest, RestoreGivesBackWhatPlainRunsWroteOneLinePerWindow) {
    const WindowHandle clock = desktop.add(u"clock.exe", u"12:00", u"Clock");
    const WindowHandle mail = desktop.add(u"mail.exe", u"", u"Mail");
    const WindowHandle other = desktop.add(u"other.exe", u"Other", u"Other");
    writeRules("[Clock]\nexe=clock.exe\nsettitle=Clock!\n[Mail]\nexe=mail.exe\nsettitle=MAIL\n");
    runOnce(*this);
    desktop.setTitleByApp(other, u"Other 2");
    EXPECT_EQ(runOnce(*this, {u"/restore"}), (Lines{u"-- Given back: [clock.exe] 'Clock!' -> '12:00'",
                                                     u"-- Given back: [mail.exe] 'MAIL' -> ''"}));
    EXPECT_EQ(titleOf(clock), u"12:00");
    EXPECT_EQ(titleOf(mail), u"");
    EXPECT_EQ(desktop.window(other).titleChanges, 0);
    EXPECT_EQ(runOnce(*this, {u"/RESTORE"}), (Lines{u"-- No window shows a title quelvane wrote"}));

    // A window whose application has set its own title since keeps it.
    runOnce(*this);
    desktop.setTitleByApp(clock, u"12:01");
    desktop.refuseTitleChanges(mail, 5);
    EXPECT_EQ(runOnce(*this, {u"/RESTORE"}),
              (Lines{u"** Not given back: [mail.exe] 'MAIL' -> '' - Last Error 0x00000005"}));
    EXPECT_EQ(titleOf(clock), u"12:01");
}

// The keeper is paused (it gives its own titles back), and the records of
// earlier runs are given back too.
TEST_F(TitleRecordsTest, RestoreWithAKeeperRunningPausesItAndGivesTheTitlesBack) {
    const WindowHandle clock = desktop.add(u"clock.exe", u"12:00", u"Clock");
    writeRules("[Clock]\nexe=clock.exe\nsettitle=Clock!\n");
    runOnce(*this);
    std::vector<platform::KeeperCommand> asked;
    KeeperLink keeperRuns{[] { return std::unique_ptr<platform::KeeperClaim>(); },
                          [&asked](platform::KeeperCommand aCommand) {
                              asked.push_back(aCommand);
                              return platform::KeeperAnswer::done;
                          }};
    RecordingLineWriter said;
    const ExecutableForTest executable((directory.path() / "quelvane").u16string());
    EXPECT_EQ(runProgram(ProgramMode::restore, executable.source(), DesktopForTest(desktop).opener(), said, keeperRuns), 0);
    EXPECT_EQ(asked, std::vector<platform::KeeperCommand>{platform::KeeperCommand::pause});
    EXPECT_EQ(said.lines().at(1), kKeeperPaused);
    EXPECT_EQ(said.lines().back(), u"-- Given back: [clock.exe] 'Clock!' -> '12:00'");
    EXPECT_EQ(titleOf(clock), u"12:00");
}

TEST_F(TitleRecordsTest, RestoreWithAKeeperThatDoesNotAnswerSaysSoAndChangesNothing) {
    const WindowHandle clock = desktop.add(u"clock.exe", u"12:00", u"Clock");
    writeRules("[Clock]\nexe=clock.exe\nsettitle=Clock!\n");
    runOnce(*this);
    KeeperLink keeperRuns = keeperOfNoSession();
    keeperRuns.claim = [] { return std::unique_ptr<platform::KeeperClaim>(); };
    RecordingLineWriter said;
    const ExecutableForTest executable((directory.path() / "quelvane").u16string());
    EXPECT_EQ(runProgram(ProgramMode::restore, executable.source(), DesktopForTest(desktop).opener(), said, keeperRuns), 1);
    EXPECT_EQ(said.lines().back(), kKeeperHoldsTheTitles);
    EXPECT_EQ(titleOf(clock), u"Clock!");
}

// hidden=skip: of the matching windows, only those shown are candidates.
TEST_F(TitleRecordsTest, HiddenSkipTakesOnlyShownWindowsInAPlainRun) {
    struct Case {
        const char* keys;
        Lines lines;
        std::u16string helper, editor;
    };
    const std::vector<Case> cases = {
        {"", {u"Processing Editor", kSuccessLine}, u"New", u"Window"},
        {"hidden=include\n", {u"Processing Editor", kSuccessLine}, u"New", u"Window"},
        {"hidden=SKIP\n", {u"Processing Editor", kSuccessLine}, u"Helper", u"New"},
        {"hidden=skip\nwindows=all\n", {u"Processing Editor", kSuccessLine}, u"Helper", u"New"},
        {"windows=all\n", {u"Processing Editor", kSuccessLine, kSuccessLine}, u"New", u"New"},
        {"hidden=maybe\n", {u"Processing Editor", u"** Unknown hidden mode 'maybe' for section"}, u"Helper", u"Window"},
    };
    for (const Case& each : cases) {
        testing::WatchRun run;
        // The hidden helper comes first in the catalogue's order (by title).
        const WindowHandle editor = run.desktop.add(u"mousepad", u"Window", u"Mousepad");
        const WindowHandle helper = run.desktop.add(u"mousepad", u"Helper", u"Mousepad");
        run.desktop.setVisibleByApp(helper, false);
        run.writeRules(std::string("[Editor]\nexe=mousepad\nsettitle=New\n") + each.keys);
        EXPECT_EQ(runOnce(run), each.lines) << each.keys;
        EXPECT_EQ(run.titleOf(helper), each.helper) << each.keys;
        EXPECT_EQ(run.titleOf(editor), each.editor) << each.keys;
    }
}

TEST_F(TitleRecordsTest, HiddenSkipFromTheDefaultsSection) {
    const WindowHandle editor = desktop.add(u"mousepad", u"Z Editor", u"Mousepad");
    const WindowHandle helper = desktop.add(u"mousepad", u"A Helper", u"Mousepad");
    desktop.setVisibleByApp(helper, false);
    writeRules("[_default]\nhidden=skip\n[Editor]\nexe=mousepad\nsettitle=New\n");
    runOnce(*this);
    EXPECT_EQ(titleOf(editor), u"New");
    EXPECT_EQ(titleOf(helper), u"A Helper");
}

// In /WATCH a window shown later is taken then; one hidden again is given back.
TEST_F(TitleRecordsTest, AKeeperTakesAWindowWhenItIsShownAndGivesItBackWhenHidden) {
    const WindowHandle window = desktop.add(u"app.exe", u"Own", u"Frame");
    desktop.setVisibleByApp(window, false);
    writeRules("[App]\nexe=app.exe\nhidden=skip\nsettitle=Mine\n");
    desktop.at(1s, [&] { desktop.setVisibleByApp(window, true); });
    expectTitleAt(1001ms, window, u"Mine");
    desktop.at(2s, [&] { desktop.setVisibleByApp(window, false); });
    expectTitleAt(2001ms, window, u"Own");
    desktop.at(3s, [&] { desktop.setVisibleByApp(window, true); });
    expectTitleAt(3001ms, window, u"Mine");
    EXPECT_EQ(watch(), (Lines{u"Processing App", std::u16string(kNotFound), u"Processing App", kSuccessLine,
                              u"-- Let go: [app.exe] 'Own' is hidden, and section [App] takes shown windows alone; it "
                              u"has its own title back",
                              u"Processing App", kSuccessLine}));
}

}  // namespace
}  // namespace quelvane
