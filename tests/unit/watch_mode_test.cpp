// quelvane /WATCH on the in-memory desktop: holds, set-backs, retries, the
// rate limit, the rule file read again, and the cost per event. The desktop's
// timeline plays what applications and the user do; when it is over, the
// user stops the run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/support/program_run.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_desktop.h"
#include "tool/program.h"

namespace quelvane {
namespace {

using namespace std::chrono_literals;
using testing::RecordingLineWriter;
using testing::TempDirectory;
using testing::TestDesktop;
using Lines = std::vector<std::u16string>;

constexpr std::u16string_view kSuccess = u"-- Success";
constexpr std::u16string_view kNotFound = u"** Could not find window for this section";
constexpr std::u16string_view kNoRuleFile = u"** No configuration file (quelvane.ini) found in application directory";

class WatchModeTest : public ::testing::Test {
protected:
    void writeRules(std::string_view aText) const { directory.write("quelvane.ini", aText); }

    // Saves new rules the way editors do: a new file renamed over the old one.
    void saveRules(std::string_view aText) {
        directory.write("quelvane.ini.new", aText);
        std::filesystem::rename(directory.path() / "quelvane.ini.new", directory.path() / "quelvane.ini");
        desktop.touchRuleFile();
    }

    // Runs "quelvane /WATCH" to the end of the timeline; returns the lines
    // after the banner and "Finding windows...".
    Lines watch() {
        const std::u16string executable = (directory.path() / "quelvane").u16string();
        EXPECT_EQ(runProgram({u"/watch"}, executable, desktop, output), 0);
        const Lines& all = output.lines();
        EXPECT_GE(all.size(), 2u);
        EXPECT_EQ(all.at(1), u"Finding windows...");
        return Lines(all.begin() + 2, all.end());
    }

    std::u16string titleOf(platform::WindowHandle aHandle) const { return desktop.window(aHandle).spec.title; }

    // Checks at anOffset that aHandle has aTitle.
    void expectTitleAt(std::chrono::milliseconds anOffset, platform::WindowHandle aHandle, std::u16string aTitle) {
        desktop.at(anOffset, [this, aHandle, aTitle, anOffset] {
            EXPECT_EQ(titleOf(aHandle), aTitle) << "at " << anOffset.count() << " ms";
        });
    }

    TempDirectory directory;
    TestDesktop desktop;
    RecordingLineWriter output;
};

TEST_F(WatchModeTest, FirstPassWritesWhatAPlainRunWrites) {
    const std::string rules =
        "[_default]\nexe=notepad.exe\n[Editor]\ntitle=Untitled - Notepad\nsettitle=Scratch pad\n"
        "[Absent]\ntitle=Nothing\nsettitle=x\n[No criteria]\nexe=\nsettitle=x\n[Twice]\nclass=Notepad\nsettitle=Again\n";
    TestDesktop plainDesktop;
    for (TestDesktop* each : {&plainDesktop, &desktop}) each->add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    writeRules(rules);
    RecordingLineWriter plain;
    runProgram({}, (directory.path() / "quelvane").u16string(), plainDesktop, plain);
    watch();
    EXPECT_EQ(output.lines(), plain.lines());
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
    EXPECT_EQ(titleOf(editor), u"Scratch pad");
    EXPECT_EQ(desktop.window(editor).titleChanges, 2);  // its own change echoed back is no reason to write again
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
    EXPECT_EQ(titleOf(terminal), u"[PROD] (untitled)");
}

TEST_F(WatchModeTest, RenamesAMatchingWindowThatOpensLater) {
    writeRules("[Mail]\nmatch=wildcard\ntitle=* - Mail\nsettitle=Post\n");
    platform::WindowHandle mail = 0;
    desktop.at(1s, [&] { desktop.add(u"other.exe", u"Inbox - Other", u"C"); });
    desktop.at(2s, [&] { mail = desktop.add(u"mail.exe", u"Inbox (3) - Mail", u"C"); });
    EXPECT_EQ(watch(), (Lines{u"Processing Mail", std::u16string(kNotFound), u"Processing Mail", std::u16string(kSuccess)}));
    EXPECT_EQ(titleOf(mail), u"Post");
}

TEST_F(WatchModeTest, RuleMovesToAnotherMatchWhenItsWindowCloses) {
    const auto first = desktop.add(u"app.exe", u"Doc 1", u"Frame");
    writeRules("[Doc]\nexe=app.exe\nsettitle=Mine\n");
    platform::WindowHandle second = 0;
    desktop.at(1s, [&] { second = desktop.add(u"app.exe", u"Doc 2", u"Frame"); });  // held rule: left alone
    desktop.at(2s, [&] { desktop.destroyWindow(first); });
    EXPECT_EQ(watch(), (Lines{u"Processing Doc", std::u16string(kSuccess), u"Processing Doc", std::u16string(kSuccess)}));
    EXPECT_EQ(titleOf(second), u"Mine");
}

TEST_F(WatchModeTest, RuleMovesToAnotherMatchWhenItsWindowClosedUnannounced) {
    const auto first = desktop.add(u"app.exe", u"Doc 1", u"Frame");
    writeRules("[Doc]\nexe=app.exe\nsettitle=Mine\n");
    platform::WindowHandle second = 0;
    desktop.at(1s, [&] { desktop.closeUnannounced(first); });
    desktop.at(2s, [&] { second = desktop.add(u"app.exe", u"Doc 2", u"Frame"); });
    EXPECT_EQ(watch(), (Lines{u"Processing Doc", std::u16string(kSuccess), u"Processing Doc", std::u16string(kSuccess)}));
    EXPECT_EQ(titleOf(second), u"Mine");
}

TEST_F(WatchModeTest, AHeldWindowStaysHeldWhenAnIdenticalWindowAppears) {
    const auto held = desktop.add(u"app.exe", u"Report", u"Frame");
    writeRules("[Report]\ntitle=Report\nsettitle=Mine\n[Other]\ntitle=Mine\nsettitle=Theirs\n");
    platform::WindowHandle twin = 0;
    desktop.at(1s, [&] { twin = desktop.add(u"app.exe", u"Mine", u"Frame"); });  // shares the held window's key now
    desktop.at(2s, [&] { desktop.setTitleByApp(held, u"Report 2"); });
    const Lines lines = watch();
    EXPECT_EQ(titleOf(held), u"Mine");
    // Both held "Mine" windows were ambiguous: the second rule never took either.
    EXPECT_EQ(titleOf(twin), u"Mine");
    EXPECT_EQ(lines, (Lines{u"Processing Report", std::u16string(kSuccess), u"Processing Other", std::u16string(kNotFound),
                            u"Processing Report", std::u16string(kSuccess)}));
}

TEST_F(WatchModeTest, AWindowThatStopsBeingAmbiguousIsTaken) {
    const auto kept = desktop.add(u"app.exe", u"Twin", u"Frame");
    const auto twin = desktop.add(u"app.exe", u"Twin", u"Frame");
    writeRules("[Twin]\ntitle=Twin\nsettitle=Single\n");
    desktop.at(1s, [&] { desktop.destroyWindow(twin); });
    EXPECT_EQ(watch(), (Lines{u"Processing Twin", std::u16string(kNotFound), u"Processing Twin", std::u16string(kSuccess)}));
    EXPECT_EQ(titleOf(kept), u"Single");
}

TEST_F(WatchModeTest, AWindowRenamedByTwoRulesBelongsToTheLast) {
    const auto window = desktop.add(u"app.exe", u"Doc", u"Frame");
    writeRules("[First]\ntitle=Doc\nsettitle=One\n[Second]\nexe=app.exe\nsettitle=Two\n");
    desktop.at(1s, [&] { desktop.setTitleByApp(window, u"Doc again"); });
    EXPECT_EQ(watch(), (Lines{u"Processing First", std::u16string(kSuccess), u"Processing Second", std::u16string(kSuccess),
                              u"Processing Second", std::u16string(kSuccess)}));
    EXPECT_EQ(titleOf(window), u"Two");
}

TEST_F(WatchModeTest, ChangesOfToolStateAndClassCanMakeAWindowMatch) {
    const auto palette = desktop.add(u"app.exe", u"Palette", u"Tool", platform::memory::kToolWindow);
    const auto frame = desktop.add(u"app.exe", u"Main", u"Dialog");
    writeRules("[Palette]\ntitle=Palette\nsettitle=P\n[Frame]\nclass=Frame\nsettitle=F\n");
    desktop.at(1s, [&] { desktop.setKindByApp(palette, {}); });
    desktop.at(2s, [&] { desktop.setClassByApp(frame, u"Frame"); });
    watch();
    EXPECT_EQ(titleOf(palette), u"P");
    EXPECT_EQ(titleOf(frame), u"F");
}

TEST_F(WatchModeTest, RulesThatCannotWorkAreReportedOnlyAtTheFirstPass) {
    writeRules("[No criteria]\nsettitle=x\n[No new title]\nexe=app.exe\n[Bad match]\nmatch=regex\nexe=app.exe\nsettitle=x\n");
    desktop.at(1s, [&] { desktop.add(u"app.exe", u"New", u"Frame"); });
    EXPECT_EQ(watch(), (Lines{u"Processing No criteria", u"** No search criteria specified for section",
                              u"Processing No new title", u"** Not 'settitle' for section", u"Processing Bad match",
                              u"** Unknown match mode 'regex' for section"}));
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

TEST_F(WatchModeTest, AWindowThatFightsBackIsSetBackAtMostFiveTimesASecond) {
    const auto stubborn = desktop.add(u"app.exe", u"Mine!", u"Frame");
    desktop.fightBack(stubborn, u"Mine!");
    writeRules("[Stubborn]\nexe=app.exe\nsettitle=Yours\n");
    desktop.at(10s, [&] { desktop.requestStop(); });  // it would go on for ever
    watch();
    const int changes = desktop.window(stubborn).titleChanges;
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
    EXPECT_EQ(desktop.window(clock).titleChanges, 51);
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
    EXPECT_EQ(watch(), (Lines{u"Processing Editor", std::u16string(kSuccess), u"Processing Calc", std::u16string(kSuccess)}));
    EXPECT_EQ(titleOf(editor), u"notes.txt - Notepad");
    EXPECT_EQ(std::count(output.lines().begin(), output.lines().end(), output.lines().front()), 1);  // one banner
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
                              u"Processing Editor", std::u16string(kSuccess)}));
    EXPECT_EQ(titleOf(editor), u"Scratch pad");
}

#ifndef _WIN32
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
    EXPECT_EQ(watch(), (Lines{u"Processing Editor", std::u16string(kSuccess), u"Processing Calc", std::u16string(kSuccess)}));
    EXPECT_EQ(desktop.watchedRuleFile(), config.path() / "quelvane" / "quelvane.ini");
    EXPECT_EQ(titleOf(calc), u"Sums");
}
#endif

TEST_F(WatchModeTest, AnUnrelatedTitleChangeCostsOneReadAndNoEnumeration) {
    for (int i = 0; i < 2000; ++i) desktop.add(u"app.exe", u"Window " + std::u16string(1, char16_t(u'A' + i % 26)) +
                                                               std::u16string(1, char16_t(u'a' + i / 26 % 26)) +
                                                               std::u16string(1, char16_t(u'a' + i / 676)), u"C");
    const auto noisy = desktop.add(u"term.exe", u"bash", u"Term");
    writeRules("[Absent]\nexe=absent.exe\nsettitle=x\n");
    int readsBefore = 0;
    desktop.at(1s, [&] { readsBefore = desktop.factReads(); });
    for (int i = 0; i < 100; ++i) {
        desktop.at(1s + std::chrono::milliseconds(i + 1), [&, i] { desktop.setTitleByApp(noisy, u"bash " + std::u16string(1, char16_t(u'0' + i % 10))); });
    }
    desktop.at(2s, [&] { EXPECT_EQ(desktop.factReads() - readsBefore, 100); });
    watch();
    EXPECT_EQ(desktop.enumerations(), 1);
}

TEST_F(WatchModeTest, AFailedWriteEndsTheWatch) {
    const auto editor = desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    writeRules("[Editor]\nexe=notepad.exe\nsettitle=Scratch pad\n");
    desktop.at(1s, [&] { desktop.setTitleByApp(editor, u"Changed"); });
    output.failFromLine(4);  // banner, progress, and the first pass's two lines get through
    EXPECT_THROW(runProgram({u"/WATCH"}, (directory.path() / "quelvane").u16string(), desktop, output), std::system_error);
}

}  // namespace
}  // namespace quelvane
