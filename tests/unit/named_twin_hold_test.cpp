// A twin that nothing tells apart from the others, renamed by /RENAME while a
// keeper runs: no rule can name it, so the keeper is asked to hold that one
// window, by its handle, at the title on its record. It holds it while it is
// open, over reloads, and lets it go when /RENAME forgets it; its twins are
// never touched.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/watch_mode_fixture.h"
#include "tool/authoring/rename_window.h"

namespace quelvane::named_twin_hold_test {
namespace {

using namespace std::chrono_literals;
using platform::WindowHandle;
using testing::Lines;

// Runs a watch over three xterm windows that share executable, class, title and command line, so
// that only the handle tells them apart. Tests schedule their actions with desktop.at and then
// call watch(), which plays them.
class HoldingKeeper : public testing::WatchRun, public ::testing::Test {
protected:
    void SetUp() override {
        // No window here runs gedit, so this rule finds nothing in any pass. It gives the keeper a
        // rule file to run and reload, while title writes on the twins can come only from /RENAME
        // and the hold.
        writeRules("[Editor]\nexe=gedit\nsettitle=Notes\n");
        const platform::ProcessId first = 700;
        // Processes 700, 701 and 702 get one window each, so twins[0] to twins[2] follow that
        // order.
        for (platform::ProcessId process = first; process < first + 3; ++process) {
            desktop.addProcess(process, u"xterm");
            desktop.setCommandLine(process, {u"xterm", u""});
            twins.push_back(desktop.addWindow({u"Terminal", u"XTerm", process, {}}));
        }
    }

    // /RENAME of aWindow while this keeper runs: what it asks the keeper goes
    // to the keeper's watch, as the platform's request would.
    Lines renameTwin(WindowHandle aWindow, const std::u16string& aTitle) {
        KeeperLink running;
        running.claim = [] { return std::unique_ptr<platform::KeeperClaim>(); };
        running.tell = [](platform::KeeperCommand) { return platform::KeeperAnswer::done; };
        // The request is noted before it is passed on, so asked shows what /RENAME sent, in order,
        // whatever the watch then makes of it.
        running.tellAboutWindow = [this](platform::WindowHoldRequest aRequest) {
            asked.push_back(aRequest);
            desktop.requestHold(aRequest);
            return platform::KeeperAnswer::done;
        };
        testing::RecordingLineWriter out;
        // Each rename must end with status 0, the one with an empty title included, which is how a
        // test forgets the window.
        EXPECT_EQ(runRename(desktop, aWindow, aTitle, nullptr, directory.path() / "quelvane.ini", running, out), 0);
        return out.lines();
    }

    // Spells a handle as the keeper's lines do, in lower-case hexadecimal without padding. The
    // cast fits the handle to %llx, and the longest text, 9 characters, 16 digits and the end
    // mark, fits the 32 bytes.
    static std::u16string windowText(WindowHandle aHandle) {
        char digits[32];
        std::snprintf(digits, sizeof(digits), "window 0x%llx", static_cast<unsigned long long>(aHandle));
        return platform::fromUtf8(digits);
    }

    std::vector<WindowHandle> twins;
    std::vector<platform::WindowHoldRequest> asked;
};

// Three windows are open, so the one renamed has 2 others like it.
constexpr std::u16string_view kNothingTellsIt =
    u"** Nothing tells this window from 2 other open window(s) of the same executable, class, command line and title: "
    u"it is renamed now, but no rule can name it again once it closes, and no section is written";

TEST_F(HoldingKeeper, HoldsTheRenamedTwinWhileItIsOpenAndOverAReload) {
    const WindowHandle named = twins[1];
    Lines renamed;
    // The lambda runs only once watch() plays the schedule, so renamed is still empty until then
    // and is checked after it.
    desktop.at(1s, [&] { renamed = renameTwin(named, u"Build"); });
    desktop.at(2s, [&] { desktop.setTitleByApp(named, u"Terminal - make"); });
    expectTitleAt(2500ms, named, u"Build");
    desktop.at(3s, [&] { desktop.requestReload(); });
    desktop.at(4s, [&] {
        // The two writes are Build by /RENAME at 1 s and Build again by the keeper after the
        // application's change at 2 s. Changes made by the application are not counted.
        EXPECT_EQ(desktop.window(named).titleChanges, 2) << "the reload writes no title that is right";
        desktop.setTitleByApp(named, u"Terminal - test");
    });
    expectTitleAt(4500ms, named, u"Build");
    const Lines lines = watch();

    EXPECT_EQ(renamed, (Lines{std::u16string(kNothingTellsIt), std::u16string(testing::kSuccess),
                              u"-- The running keeper holds this window for as long as it is open"}));
    EXPECT_EQ(asked, (std::vector<platform::WindowHoldRequest>{{named, true}}));
    const std::u16string section = u"Processing /RENAME of " + windowText(named);
    // The section appears three times: after the application's change at 2 s, in the pass of the
    // reload, where the title is already right and nothing is written, and after the change at 4
    // s. Taking up the hold logs its own line and no section.
    EXPECT_EQ(lines, (Lines{u"Processing Editor", std::u16string(testing::kNotFound),
                            u"-- Holding [xterm] 'Build' as /RENAME asked, for as long as it is open", section,
                            std::u16string(testing::kSuccess), u"-- Reading the rule file again, as asked",
                            u"Processing Editor", std::u16string(testing::kNotFound), section,
                            std::u16string(testing::kSuccess), section, std::u16string(testing::kSuccess)}));
    EXPECT_EQ(keptTitleOf(named), u"Build");
    for (const WindowHandle twin : {twins[0], twins[2]}) {
        EXPECT_EQ(titleOf(twin), u"Terminal");
        EXPECT_EQ(desktop.window(twin).titleChanges, 0);
    }
    // The keeper gave it back as it stopped: its application's last title.
    EXPECT_EQ(titleOf(named), u"Terminal - test");
}

TEST_F(HoldingKeeper, ForgettingTheTwinLetsItGoWithItsOwnTitleBack) {
    const WindowHandle named = twins[0];
    Lines forgot;
    desktop.at(1s, [&] { renameTwin(named, u"Build"); });
    // An empty title makes /RENAME forget the window, and the keeper is then sent a second request
    // for the same handle, with false.
    desktop.at(2s, [&] { forgot = renameTwin(named, u""); });
    desktop.at(3s, [&] { desktop.setTitleByApp(named, u"Terminal - make"); });
    const Lines lines = watch();

    EXPECT_EQ(asked, (std::vector<platform::WindowHoldRequest>{{named, true}, {named, false}}));
    EXPECT_EQ(forgot.back(), u"-- Given back: [xterm] 'Build' -> 'Terminal'");
    EXPECT_EQ(lines.back(), u"-- Let go as /RENAME asked: " + windowText(named));
    EXPECT_EQ(titleOf(named), u"Terminal - make") << "not set back once let go";
    // One write put Build on the window and one gave Terminal back. A keeper still holding it
    // would have answered the change at 3 s with a third.
    EXPECT_EQ(desktop.window(named).titleChanges, 2);
}

TEST_F(HoldingKeeper, TheHoldEndsWithTheWindowAndGoesToNoWindowThatGetsItsHandle) {
    const WindowHandle named = twins[2];
    desktop.at(1s, [&] { renameTwin(named, u"Build"); });
    desktop.at(2s, [&] { desktop.destroyWindow(named); });
    // The reload, and then a title change on another twin, give the keeper two occasions to act
    // after the held window has gone. Its section must appear at neither.
    desktop.at(3s, [&] { desktop.requestReload(); });
    desktop.at(4s, [&] { desktop.setTitleByApp(twins[0], u"Terminal - make"); });
    const Lines lines = watch();
    const std::u16string section = u"Processing /RENAME of " + windowText(named);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), section), 0) << "nothing is set back once it has closed";
    for (const WindowHandle twin : {twins[0], twins[1]}) EXPECT_EQ(desktop.window(twin).titleChanges, 0);
}

// Paused, the keeper gives it its own title back; resumed, it holds it again.
TEST_F(HoldingKeeper, APauseGivesTheTitleBackAndResumingHoldsItAgain) {
    const WindowHandle named = twins[1];
    desktop.at(1s, [&] { renameTwin(named, u"Build"); });
    desktop.at(2s, [&] { desktop.requestPause(true); });
    expectTitleAt(2500ms, named, u"Terminal");
    // Resuming is enough to bring Build back: the application changes nothing between the pause
    // and the check at 3.5 s. Its change at 4 s then shows that the keeper is answering events
    // again.
    desktop.at(3s, [&] { desktop.requestPause(false); });
    expectTitleAt(3500ms, named, u"Build");
    desktop.at(4s, [&] { desktop.setTitleByApp(named, u"Terminal - make"); });
    expectTitleAt(4500ms, named, u"Build");
    // The checks given to expectTitleAt belong to the schedule too, so none of them would run
    // without this call.
    watch();
    for (const WindowHandle twin : {twins[0], twins[2]}) EXPECT_EQ(desktop.window(twin).titleChanges, 0);
}

// A window the keeper cannot hold is said so, and nothing else is renamed.
TEST_F(HoldingKeeper, AWindowWithoutItsRecordIsNotHeld) {
    // The request goes straight to the desktop without a /RENAME before it, so the window has no
    // record from which the keeper could take a title to hold.
    desktop.at(1s, [&] { desktop.requestHold({twins[0], true}); });
    const Lines lines = watch();
    EXPECT_EQ(lines.back(), u"** /RENAME asked to hold " + windowText(twins[0]) +
                                u", but it has no record of the title it was given: it is not held");
    for (const WindowHandle twin : twins) EXPECT_EQ(desktop.window(twin).titleChanges, 0);
}

}  // namespace
}  // namespace quelvane::named_twin_hold_test
