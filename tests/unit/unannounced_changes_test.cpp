// The keeper's own look at what it holds, where the desktop may leave a
// change unannounced (Wine announces neither titles nor closes; on Windows a
// window that keeps its text itself announces no title): on the in-memory
// desktop's clock, a missed change is set back within 2 s, a window closed
// unannounced frees its rule, a hung window stalls nothing, and windows whose
// changes are announced cost no read.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/watch_mode_fixture.h"

namespace quelvane::unannounced_changes_test {
namespace {

using namespace std::chrono_literals;
using testing::kSuccess;
using testing::Lines;
using Unannounced = platform::DesktopWatch::Unannounced;

constexpr Unannounced kLikeWindows{true, false};  // titles of windows that keep their text
constexpr Unannounced kLikeWine{true, true};

class UnannouncedChangesTest : public testing::WatchModeFixture {
protected:
    const Lines kTwoSuccesses{u"Processing Doc", std::u16string(kSuccess), u"Processing Doc", std::u16string(kSuccess)};
};

TEST_F(UnannouncedChangesTest, ATitleChangeNeverAnnouncedIsSetBackWithinTwoSeconds) {
    for (const Unannounced unannounced : {kLikeWindows, kLikeWine}) {
        testing::WatchRun run;
        run.desktop.mayLeaveUnannounced(unannounced);
        const auto silent = run.desktop.add(u"app.exe", u"Doc", u"Frame");
        run.desktop.keepTitlesUnannounced(silent);
        run.writeRules("[Doc]\nexe=app.exe\nsettitle=Mine\n");
        run.desktop.at(5s, [&] { run.desktop.setTitleByApp(silent, u"Doc changed"); });
        run.expectTitleAt(5999ms, silent, u"Mine");
        run.desktop.at(10s, [&] { run.desktop.requestStop(); });
        EXPECT_EQ(run.watch(), kTwoSuccesses) << "closes unannounced: " << unannounced.closes;
        // The set-back's line names the change the look found, as an announced one does.
        EXPECT_EQ(run.output.lines().at(5), u"-- Success - [app.exe] 'Doc changed' -> 'Mine'");
        EXPECT_EQ(run.desktop.titleChangesAtStop(silent), 2);
    }
}

TEST_F(UnannouncedChangesTest, AWindowClosedUnannouncedFreesItsRuleForTheNextMatch) {
    desktop.mayLeaveUnannounced(kLikeWine);
    const auto first = desktop.add(u"app.exe", u"Doc 1", u"Frame");
    const auto second = desktop.add(u"app.exe", u"Doc 2", u"Frame");
    writeRules("[Doc]\nexe=app.exe\nsettitle=Mine\n");
    desktop.at(5s, [&] { desktop.closeUnannounced(first); });
    expectTitleAt(4999ms, second, u"Doc 2");
    expectTitleAt(6001ms, second, u"Mine");
    desktop.at(10s, [&] { desktop.requestStop(); });
    EXPECT_EQ(watch(), kTwoSuccesses);
}

// Two identical windows: neither is taken; once one closes unannounced, the
// other is alone with its texts and the rule takes it.
TEST_F(UnannouncedChangesTest, ATwinClosedUnannouncedLetsTheRuleTakeTheOther) {
    desktop.mayLeaveUnannounced(kLikeWine);
    const auto first = desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    const auto second = desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    writeRules("[Doc]\nexe=notepad.exe\nsettitle=Mine\n");
    desktop.at(5s, [&] { desktop.closeUnannounced(first); });
    expectTitleAt(6001ms, second, u"Mine");
    desktop.at(10s, [&] { desktop.requestStop(); });
    EXPECT_EQ(watch(), (Lines{u"Processing Doc", u"** Could not find window for this section", u"Processing Doc",
                              std::u16string(kSuccess)}));
}

TEST_F(UnannouncedChangesTest, AHungWindowNeverStallsTheLook) {
    desktop.mayLeaveUnannounced(kLikeWine);
    const auto hung = desktop.add(u"hung.exe", u"Hung", u"Frame");
    const auto silent = desktop.add(u"app.exe", u"Doc", u"Frame");
    for (const auto window : {hung, silent}) desktop.keepTitlesUnannounced(window);
    writeRules("[Hung]\nexe=hung.exe\nsettitle=Frozen\n[Doc]\nexe=app.exe\nsettitle=Mine\n");
    // Any message sent to the hung window would hold the keeper for 5 s.
    desktop.at(1s, [&] {
        desktop.hangWindow(hung);
        desktop.answerSlowly(hung, 5s);
    });
    desktop.at(5s, [&] { desktop.setTitleByApp(silent, u"Doc changed"); });
    expectTitleAt(5999ms, silent, u"Mine");
    desktop.at(30s, [&] { desktop.requestStop(); });
    EXPECT_EQ(watch(), (Lines{u"Processing Hung", std::u16string(kSuccess), u"Processing Doc", std::u16string(kSuccess),
                              u"Processing Doc", std::u16string(kSuccess)}));
    EXPECT_EQ(desktop.titleAtStop(hung), u"Frozen");
}

// Where every change is announced the look never replaces the events: no
// window is read again; where closes may go unannounced it asks only whether
// each window still exists.
TEST_F(UnannouncedChangesTest, WindowsThatAnnounceTheirChangesCostNoRead) {
    for (const Unannounced unannounced : {kLikeWindows, kLikeWine}) {
        testing::WatchRun run;
        run.desktop.mayLeaveUnannounced(unannounced);
        for (int i = 0; i < 100; ++i) run.desktop.add(u"app.exe", u"Doc " + std::u16string(1, char16_t(u'A' + i % 26)) +
                                                               std::u16string(1, char16_t(u'a' + i / 26)), u"Frame");
        run.writeRules("[Docs]\nexe=app.exe\nwindows=all\nsettitle=Doc %n%\n");
        int readsAt2s = 0;
        int existenceChecksAt2s = 0;
        run.desktop.at(2s, [&] {
            readsAt2s = run.desktop.factReads();
            existenceChecksAt2s = run.desktop.existenceChecks();
        });
        // A minute later, before the stop gives the titles back.
        run.desktop.at(62s, [&] {
            EXPECT_EQ(run.desktop.factReads(), readsAt2s) << "closes unannounced: " << unannounced.closes;
            // One look a second at each of the 100 windows, or none at all.
            EXPECT_EQ(run.desktop.existenceChecks() - existenceChecksAt2s, unannounced.closes ? 100 * 60 : 0);
            run.desktop.requestStop();
        });
        EXPECT_EQ(run.watch().size(), 101u);  // the first pass alone: "Processing Docs", 100 successes
    }
}

}  // namespace
}  // namespace quelvane::unannounced_changes_test
