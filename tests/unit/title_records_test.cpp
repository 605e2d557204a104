// The application's own title, remembered on the window: plain runs that
// change nothing when repeated, keepers that give titles back (stop, pause, a
// rule removed), /RESTORE, and rules that leave hidden windows alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>
#include <string>
#include <vector>

#include "platform/portable/title_record_text.h"
#include "platform/text_encoding.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/watch_mode_fixture.h"
#include "tool/keeper/keeper_control.h"
#include "tool/program/program.h"

namespace quelvane::title_records_test {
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
    // The desktop belongs to aRun and outlives the call, so a second runOnce meets the records the
    // first one left on the windows. The tests of repeated runs rest on that.
    runProgram(someArguments, (aRun.directory.path() / "quelvane").u16string(), aRun.desktop, output);
    const Lines& all = output.lines();
    // With fewer than two lines there is nothing to skip, and begin() + 2 would step past the end.
    return all.size() < 2 ? Lines{} : Lines(all.begin() + 2, all.end());
}

TEST(TitleRecordText, ReadsBackWhatItWroteAndNothingElse) {
    for (const platform::TitleRecord& record : {platform::TitleRecord{u"[X] PROD 3", u"PROD 3", u"PROD 3"},
                                               platform::TitleRecord{u"Renamed", u"", u""},
                                               platform::TitleRecord{u"[2] a", u"a", u"[1] a"},
                                               platform::TitleRecord{u"\u4e16 \U0001F600\n12\n", u"a\nb", u"\n"},
                                               platform::TitleRecord{u"PROD a", u"a", u"a", platform::IconNames{true, 3}},
                                               platform::TitleRecord{u"PROD a", u"a", u"a", platform::IconNames{true, 0}},
                                               platform::TitleRecord{u"\n", u"\n", u"\n", platform::IconNames{false, 0}}}) {
        EXPECT_EQ(platform::decodeTitleRecord(platform::encodeTitleRecord(record)), record);
    }
    // One left by a quelvane that kept no icon names reads as one that does not say.
    EXPECT_EQ(platform::decodeTitleRecord("quelvane-title-record 2\n3\n3\nNewOldOld"),
              (platform::TitleRecord{u"New", u"Old", u"Old", std::nullopt}));
    const std::string good = platform::encodeTitleRecord({u"New", u"Old", u"Old"});
    for (const std::string& bad : {std::string(), std::string("New\nOld"), good.substr(0, good.find('\n') + 1),
                                   std::string("quelvane-title-record 2\n99\n0\nNewOld"),
                                   std::string("quelvane-title-record 2\n3\n99\nNewOld"),
                                   std::string("quelvane-title-record 2\n-1\n0\nNewOld"),
                                   std::string("quelvane-title-record 2\n3x\n0\nNewOld"),
                                   std::string("quelvane-title-record 2\n3\nNewOld"),
                                   std::string("quelvane-title-record 3\n3\n0\nNewOld"),
                                   std::string("quelvane-title-record 3\n3\n0\n2 1\nNewOld"),
                                   std::string("quelvane-title-record 3\n3\n0\n1 256\nNewOld"),
                                   std::string("quelvane-title-record 3\n3\n0\n1 x\nNewOld"),
                                   std::string("quelvane-title-record 3\n3\n0\n1\nNewOld"),
                                   std::string("quelvane-title-record 3\n3\n99\n-\nNewOld"),
                                   std::string("quelvane-title-record 4\n3\n0\n-\nNewOld")}) {
        EXPECT_EQ(platform::decodeTitleRecord(bad), std::nullopt) << bad;
    }
}

// Only what a read keeps of the titles written and shown is on the record
// (nothing else is compared with them); the application's title is whole
// up to kLongestWholeTitle, however long the window's may be.
TEST(TitleRecordText, KeepsTheApplicationsWholeTitleWithinTheRecordsBound) {
    const std::u16string longTitle(100000, u'a');
    const std::u16string written = u"[X] " + longTitle;
    const auto decoded =
        platform::decodeTitleRecord(platform::encodeTitleRecord({written, longTitle + u"END", longTitle}));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->appTitle, longTitle + u"END");
    EXPECT_EQ(decoded->written, platform::keptByRead(written));
    EXPECT_EQ(decoded->previous, platform::keptByRead(longTitle));
    // A hostile window's huge title: cut at the bound, never half a character.
    const std::u16string huge = std::u16string(platform::kLongestWholeTitle - 1, u'b') + u"\U0001F600tail";
    const std::string bytes = platform::encodeTitleRecord({u"W", huge, u"W"});
    EXPECT_LE(bytes.size(), platform::kLongestTitleRecord);
    const auto cut = platform::decodeTitleRecord(bytes);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->appTitle, std::u16string(platform::kLongestWholeTitle - 1, u'b'));
    const std::u16string worst(platform::kLongestWholeTitle, u'\u4e16');
    EXPECT_LE(platform::encodeTitleRecord({worst, worst, worst}).size(), platform::kLongestTitleRecord);
}

// Run once, run again: the titles of running once, whatever the rule makes
// of the application's title.
TEST_F(TitleRecordsTest, APlainRunRepeatedChangesNothing) {
    struct Case {
        const char* settitle;
        std::u16string appTitle, once, afterOwn;  // afterOwn: once the application has set "Own"
    };
    // Without the record a second run would take "[X] PROD 3" for the application's title and
    // write "[X] [X] PROD 3". In the third case the empty title expands to "(untitled)" and %n% to
    // 1; once the application sets "Own", the result is "[1] Own". "Fixed" does not use the title,
    // so it stays the same throughout.
    const std::vector<Case> cases = {
        {"[X] %title%", u"PROD 3", u"[X] PROD 3", u"[X] Own"},
        {"%title% (held)", u"MAIL", u"MAIL (held)", u"Own (held)"},
        {"[%n%] %title%", u"", u"[1] (untitled)", u"[1] Own"},
        {"Fixed", u"Clock", u"Fixed", u"Fixed"},
    };
    for (const Case& each : cases) {
        // Each case gets a desktop and rules of its own instead of the fixture's, so no window or
        // record of an earlier case can match exe=app.exe.
        testing::WatchRun run;
        const WindowHandle window = run.desktop.add(u"app.exe", each.appTitle, u"Frame");
        run.writeRules(std::string("[App]\nexe=app.exe\nsettitle=") + each.settitle + "\n");
        for (int time = 1; time <= 3; ++time) {
            // A repeated run still reports success, although the window already shows the right
            // title.
            EXPECT_EQ(runOnce(run), (Lines{u"Processing App", kSuccessLine})) << each.settitle;
            EXPECT_EQ(run.titleOf(window), each.once) << each.settitle << ", run " << time;
        }
        // The application sets a title of its own: the record no longer applies.
        run.desktop.setTitleByApp(window, u"Own");
        runOnce(run);
        EXPECT_EQ(run.titleOf(window), each.afterOwn) << each.settitle;
    }
}

// A run that ends anywhere (standard output closed after any line, a kill
// before the record or before the title change) leaves the application's
// title known: the next run writes it once, and /RESTORE gives it back.
TEST(TitleRecordOrder, NoEndOfARunLosesTheApplicationsTitle) {
    using EndPoint = platform::memory::MemoryDesktop::EndPoint;
    struct Ending {
        const char* name;
        std::optional<std::size_t> outputClosedAtLine;  // 0: the banner
        EndPoint killed;
    };
    std::vector<Ending> endings;
    for (std::size_t line = 0; line <= 3; ++line) endings.push_back({"output closed", line, EndPoint::none});
    endings.push_back({"killed before the record", std::nullopt, EndPoint::beforeRecord});
    endings.push_back({"killed before the title change", std::nullopt, EndPoint::beforeTitleChange});
    // Each twice: over the application's own title, and over one quelvane
    // wrote before with other rules (the next run's rule is another).
    for (const bool overOurs : {false, true}) {
        for (const Ending& ending : endings) {
            SCOPED_TRACE(std::string(ending.name) + " at " + std::to_string(ending.outputClosedAtLine.value_or(99)) +
                         (overOurs ? ", over a title written before" : ""));
            testing::WatchRun run;
            const WindowHandle db = run.desktop.add(u"app.exe", u"prod-db: ~", u"Term");
            if (overOurs) {
                run.writeRules("[Prod]\nexe=app.exe\nsettitle=[A] %title%\n");
                runOnce(run);
                ASSERT_EQ(run.titleOf(db), u"[A] prod-db: ~");
            }
            run.writeRules("[Prod]\nexe=app.exe\nsettitle=[PROD] %title%\n");
            RecordingLineWriter closing;
            if (ending.outputClosedAtLine) closing.failFromLine(*ending.outputClosedAtLine);
            run.desktop.endRunAt(ending.killed);
            bool ended = false;
            try {
                runProgram({}, (run.directory.path() / "quelvane").u16string(), run.desktop, closing);
            } catch (const std::system_error&) {
                ended = true;
            } catch (const platform::memory::MemoryDesktop::RunEnded&) {
                ended = true;
            }
            EXPECT_TRUE(ended);
            EXPECT_EQ(runOnce(run), (Lines{u"Processing Prod", kSuccessLine}));
            EXPECT_EQ(run.titleOf(db), u"[PROD] prod-db: ~");
            EXPECT_EQ(runOnce(run, {u"/RESTORE"}), (Lines{u"-- Given back: [app.exe] '[PROD] prod-db: ~' -> 'prod-db: ~'"}));
            EXPECT_EQ(run.titleOf(db), u"prod-db: ~");
        }
    }
}

// A record left for a title the window then refused does no harm: the
// window keeps its title, and that is still known for what it is.
TEST(TitleRecordOrder, ARecordForATitleNotSetDoesNoHarm) {
    testing::WatchRun run;
    const WindowHandle db = run.desktop.add(u"app.exe", u"prod-db: ~", u"Term");
    run.writeRules("[Prod]\nexe=app.exe\nsettitle=[A] %title%\n");
    runOnce(run);
    run.writeRules("[Prod]\nexe=app.exe\nsettitle=[PROD] %title%\n");
    run.desktop.refuseTitleChanges(db, 5);
    EXPECT_EQ(runOnce(run), (Lines{u"Processing Prod", u"** Failed to set title - Last Error 0x00000005"}));
    EXPECT_EQ(run.titleOf(db), u"[A] prod-db: ~");
    run.desktop.acceptTitleChanges(db);
    EXPECT_EQ(runOnce(run, {u"/RESTORE"}), (Lines{u"-- Given back: [app.exe] '[A] prod-db: ~' -> 'prod-db: ~'"}));
    // The application's own title, refused over: the same.
    run.desktop.refuseTitleChanges(db, 5);
    runOnce(run);
    run.desktop.acceptTitleChanges(db);
    run.desktop.setTitleByApp(db, u"prod-db: /etc");
    EXPECT_EQ(runOnce(run), (Lines{u"Processing Prod", kSuccessLine}));
    EXPECT_EQ(run.titleOf(db), u"[PROD] prod-db: /etc");
}

// The record is on the window before its title changes.
TEST(TitleRecordOrder, TheRecordIsInPlaceBeforeTheTitleChanges) {
    testing::WatchRun run;
    const WindowHandle db = run.desktop.add(u"app.exe", u"prod-db: ~", u"Term");
    run.writeRules("[Prod]\nexe=app.exe\nsettitle=[PROD] %title%\n");
    run.desktop.endRunAt(platform::memory::MemoryDesktop::EndPoint::beforeTitleChange);
    RecordingLineWriter output;
    EXPECT_THROW(runProgram({}, (run.directory.path() / "quelvane").u16string(), run.desktop, output),
                 platform::memory::MemoryDesktop::RunEnded);
    EXPECT_EQ(run.titleOf(db), u"prod-db: ~");
    EXPECT_EQ(run.desktop.window(db).record,
              (platform::TitleRecord{u"[PROD] prod-db: ~", u"prod-db: ~", u"prod-db: ~",
                                     platform::IconNames{true, platform::memory::MemoryDesktop::kIconNameUnset}}));
}

// Where no window can hold a record, one line says so, and the renames go on.
TEST(TitleRecordOrder, WithoutRecordsOneLineSaysSoAndTheRenamesGoOn) {
    testing::WatchRun run;
    const WindowHandle db = run.desktop.add(u"app.exe", u"prod-db: ~", u"Term");
    const WindowHandle mail = run.desktop.add(u"mail.exe", u"Inbox", u"Mail");
    run.writeRules("[Prod]\nexe=app.exe\nsettitle=[PROD] %title%\n[Mail]\nexe=mail.exe\nsettitle=MAIL\n");
    run.desktop.keepNoRecords(u"C:\\Users\\u\\AppData\\Local\\quelvane\\titles cannot be made: a file of that name is in the way");
    const std::u16string said =
        u"** Titles are set without a record of the applications' own (C:\\Users\\u\\AppData\\Local\\quelvane\\titles "
        u"cannot be made: a file of that name is in the way): a later run, or /RESTORE, cannot tell them from the "
        u"applications'";
    EXPECT_EQ(runOnce(run), (Lines{said, u"Processing Prod", kSuccessLine, u"Processing Mail", kSuccessLine}));
    EXPECT_EQ(run.titleOf(db), u"[PROD] prod-db: ~");
    EXPECT_EQ(run.titleOf(mail), u"MAIL");
    EXPECT_EQ(run.desktop.window(db).record, std::nullopt);
    // The keeper says it once, at its start.
    const Lines kept = run.watch();
    EXPECT_EQ(std::count(kept.begin(), kept.end(), said), 1);
    EXPECT_EQ(kept.front(), said);
}

// After the first run the window shows "MAIL (held)", which title=Inbox does not match. The second
// run can find it only by the application's title kept in the record.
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
    // The plain run has left "[1] shell" and a record for "shell". Steps and expectations are set
    // up before watch(), which plays them; the application's change at 1s must give "[1] vim",
    // built on the new title alone.
    desktop.at(1s, [&] { desktop.setTitleByApp(shell, u"vim"); });
    expectTitleAt(1001ms, shell, u"[1] vim");
    // The first pair of lines is from the keeper's start, the second from the change at 1s.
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
    // While paused the keeper must not rename, so the new title stands as the application set it.
    // After the resume "%title% (held)" is built from this title, not from the "Inbox" seen before
    // the pause.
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
    // The save drops Clock, keeps Mail and replaces Rules by Editor, which matches the same window
    // by class. So the clock goes back to "12:00", while the edit window passes from one rule to
    // the other and shows "EDIT".
    desktop.at(1s, [&] { saveRules("[Mail]\nexe=mail.exe\nsettitle=MAIL\n[Editor]\nclass=Edit\nsettitle=EDIT\n"); });
    expectTitleAt(2s, clock, u"12:00");
    expectTitleAt(2s, mail, u"MAIL");
    expectTitleAt(2s, rules, u"EDIT");
    desktop.at(3s, [&] { saveRules("[Mail]\nexe=mail.exe\nsettitle=MAIL\n"); });
    // The title given back is the application's, not the "RULES" of the earlier rule: the change
    // of rule at 1s must not have recorded a written title as the window's own.
    expectTitleAt(4s, rules, u"quelvane.ini");
    expectTitleAt(4s, mail, u"MAIL");
    watch();
    // A third change would mean that the stop wrote to a window the keeper had already given up.
    EXPECT_EQ(desktop.titleChangesAtStop(clock), 2) << "renamed, then given back once";
}

TEST_F(TitleRecordsTest, AWindowWhoseApplicationSetItsOwnTitleIsLeftAsItIsAtTheStop) {
    const WindowHandle window = desktop.add(u"app.exe", u"Own", u"Frame");
    writeRules("[App]\nexe=app.exe\nsettitle=Renamed\n");
    // Refused from then on: its own title stays, and nothing is given back over it.
    desktop.at(1s, [&] {
        // The refusal has to be in place before the application changes the title; otherwise the
        // keeper could answer that change with "Renamed".
        desktop.refuseTitleChanges(window, 5);
        desktop.setTitleByApp(window, u"Own again");
    });
    watch();
    EXPECT_EQ(titleOf(window), u"Own again");
}

TEST_F(TitleRecordsTest, RestoreGivesBackWhatPlainRunsWroteOneLinePerWindow) {
    const WindowHandle clock = desktop.add(u"clock.exe", u"12:00", u"Clock");
    // An application title that is empty is still a title to give back, so an empty one in a
    // record must not be read as "no record".
    const WindowHandle mail = desktop.add(u"mail.exe", u"", u"Mail");
    const WindowHandle other = desktop.add(u"other.exe", u"Other", u"Other");
    writeRules("[Clock]\nexe=clock.exe\nsettitle=Clock!\n[Mail]\nexe=mail.exe\nsettitle=MAIL\n");
    runOnce(*this);
    desktop.setTitleByApp(other, u"Other 2");
    EXPECT_EQ(runOnce(*this, {u"/restore"}), (Lines{u"-- Given back: [clock.exe] 'Clock!' -> '12:00'",
                                                     u"-- Given back: [mail.exe] 'MAIL' -> ''"}));
    EXPECT_EQ(titleOf(clock), u"12:00");
    EXPECT_EQ(titleOf(mail), u"");
    // Changes made with setTitleByApp are not counted here, so 0 means that neither the plain run
    // nor the restore wrote to a window without a record.
    EXPECT_EQ(desktop.window(other).titleChanges, 0);
    EXPECT_EQ(runOnce(*this, {u"/RESTORE"}), (Lines{u"-- No window shows a title quelvane wrote"}));

    // A window whose application has set its own title since keeps it.
    runOnce(*this);
    desktop.setTitleByApp(clock, u"12:01");
    desktop.refuseTitleChanges(mail, 5);
    // The clock gets no line at all, because the title it shows is no longer the one written. The
    // refused mail window is reported with the error code 5 set above, as eight hex digits.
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
    // A claim that comes back null stands for a keeper already running. The second function plays
    // that keeper: it notes each command and answers done, but gives no title back itself.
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
    // Since the keeper played here leaves the titles alone, this line can only come from the
    // restore giving back the plain run's record after the pause.
    EXPECT_EQ(said.lines().back(), u"-- Given back: [clock.exe] 'Clock!' -> '12:00'");
    EXPECT_EQ(titleOf(clock), u"12:00");
}

TEST_F(TitleRecordsTest, RestoreWithAKeeperThatDoesNotAnswerSaysSoAndChangesNothing) {
    const WindowHandle clock = desktop.add(u"clock.exe", u"12:00", u"Clock");
    writeRules("[Clock]\nexe=clock.exe\nsettitle=Clock!\n");
    runOnce(*this);
    KeeperLink keeperRuns = keeperOfNoSession();
    // Only the claim is replaced: it now says that a keeper runs, while the asking part stays that
    // of a session without one, so no answer comes. The record would allow "12:00" to be given
    // back, but the run must end with 1 and leave "Clock!".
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
    // Without hidden=skip the hidden helper counts as a match, and being first it is the one taken
    // in the default windows mode. With skip the editor takes its place, and windows=all then
    // gives one success line instead of two. An unknown value such as "maybe" stops the rule, so
    // both titles stay.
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
        // The keys go after settitle and so still belong to [Editor]; each string has to bring its
        // own line break.
        run.writeRules(std::string("[Editor]\nexe=mousepad\nsettitle=New\n") + each.keys);
        EXPECT_EQ(runOnce(run), each.lines) << each.keys;
        EXPECT_EQ(run.titleOf(helper), each.helper) << each.keys;
        EXPECT_EQ(run.titleOf(editor), each.editor) << each.keys;
    }
}

// "A Helper" sorts before "Z Editor", so if the rule did not inherit hidden=skip, the hidden
// window would be the one renamed and both checks would fail.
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

// Every window's record is read in one ask of the desktop (one round trip to
// an X server), however many windows there are: a rule run, /CHECK and
// /RESTORE cost no wait per window. The records still tell every window's
// application title: a run repeated changes nothing, /RESTORE gives it back.
TEST(TitleRecordReads, OneAskForEveryWindowsRecord) {
    const std::string renameAll = "[App]\nexe=app.exe\nwindows=all\nsettitle=[X] %title%\n";
    const std::string takeNone = "[Other]\nexe=other.exe\nsettitle=Other\n";
    struct Case {
        std::u16string mode;
        const std::string& rules;
        bool givenBack;
    };
    const std::vector<Case> cases = {{u"", renameAll, false}, {u"", takeNone, false},
                                     {u"/CHECK", takeNone, false}, {u"/RESTORE", renameAll, true}};
    for (const int windows : {1, 3, 200}) {
        for (const Case& each : cases) {
            const std::string what = std::to_string(windows) + " windows, mode '" + platform::toUtf8(each.mode) + "'";
            testing::WatchRun run;
            std::vector<WindowHandle> handles;
            const auto ownTitle = [](int i) { return u"Doc " + platform::fromUtf8(std::to_string(i)); };
            for (int i = 0; i < windows; ++i) handles.push_back(run.desktop.add(u"app.exe", ownTitle(i), u"Frame"));
            run.writeRules(renameAll);
            runOnce(run);  // every window renamed, with its record
            run.writeRules(each.rules);
            const int readsBefore = run.desktop.recordReads();
            const int asksBefore = run.desktop.recordAsks();
            if (each.mode.empty()) {
                runOnce(run);
            } else {
                runOnce(run, {each.mode});
            }
            EXPECT_EQ(run.desktop.recordAsks() - asksBefore, 1) << what;
            EXPECT_EQ(run.desktop.recordReads() - readsBefore, windows) << what;
            for (int i = 0; i < windows; ++i) {
                EXPECT_EQ(run.titleOf(handles[static_cast<std::size_t>(i)]),
                          each.givenBack ? ownTitle(i) : u"[X] " + ownTitle(i))
                    << what;
            }
        }
    }
}

}  // namespace
}  // namespace quelvane::title_records_test
