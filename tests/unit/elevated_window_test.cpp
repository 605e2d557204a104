// A window whose program runs as administrator cannot be retitled by a
// quelvane without those rights: the failure line, a line that says why, and
// no fight over it in the keeper.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/program_run.h"
#include "tests/support/watch_mode_fixture.h"
#include "tool/rules/rename_and_report.h"

namespace quelvane::elevated_window_test {
namespace {

using namespace std::chrono_literals;
using testing::kSuccess;
using testing::Lines;

const std::u16string kDenied = u"** Failed to set title - Last Error 0x00000005";
const std::u16string kWhy(kElevatedWindowLine);

class ElevatedWindowTest : public testing::WatchModeFixture {};

TEST_F(ElevatedWindowTest, APlainRunSaysWhyAfterTheFailureLine) {
    const auto admin = desktop.add(u"regedit.exe", u"Registry Editor", u"RegEdit_RegEdit");
    desktop.elevateWindow(admin);
    writeRules("[Registry]\nexe=regedit.exe\nsettitle=Careful\n");
    EXPECT_EQ(runProgram({}, (directory.path() / "quelvane").u16string(), desktop, output), 0);
    EXPECT_EQ(Lines(output.lines().begin() + 2, output.lines().end()), (Lines{u"Processing Registry", kDenied, kWhy}));
    EXPECT_EQ(titleOf(admin), u"Registry Editor");
}

// An ordinary refusal with the same code (not an elevated window) has its
// failure line alone.
TEST_F(ElevatedWindowTest, AnotherRefusalWithTheSameCodeSaysNoMore) {
    const auto locked = desktop.add(u"app.exe", u"Locked", u"Frame");
    desktop.refuseTitleChanges(locked, 5);
    writeRules("[Locked]\nexe=app.exe\nsettitle=Free\n");
    EXPECT_EQ(runProgram({}, (directory.path() / "quelvane").u16string(), desktop, output), 0);
    EXPECT_EQ(Lines(output.lines().begin() + 2, output.lines().end()), (Lines{u"Processing Locked", kDenied}));
}

// The keeper tries an elevated window once: whatever titles its program
// sets later, it is not tried again, and the rule takes the next match.
TEST_F(ElevatedWindowTest, TheKeeperHoldsNoElevatedWindowInAFight) {
    const auto admin = desktop.add(u"app.exe", u"A admin", u"Frame");
    desktop.elevateWindow(admin);
    writeRules("[App]\nexe=app.exe\nsettitle=Mine\n");
    for (int i = 1; i <= 50; ++i) {
        desktop.at(std::chrono::milliseconds(100 * i),
                   [&, i] { desktop.setTitleByApp(admin, u"A admin " + std::u16string(1, char16_t(u'a' + i % 26))); });
    }
    platform::WindowHandle next = 0;
    desktop.at(6s, [&] { next = desktop.add(u"app.exe", u"B user", u"Frame"); });
    EXPECT_EQ(watch(), (Lines{u"Processing App", kDenied, kWhy, u"Processing App", std::u16string(kSuccess)}));
    EXPECT_EQ(keptTitleOf(next), u"Mine");
    EXPECT_EQ(desktop.window(admin).titleChanges, 0);
}

// Elevated windows appearing later: each tried once, by a rule of every window too.
TEST_F(ElevatedWindowTest, ARuleOfEveryWindowTriesEachElevatedWindowOnce) {
    writeRules("[All]\nexe=app.exe\nwindows=all\nsettitle=App %n%\n");
    platform::WindowHandle admin = 0;
    desktop.at(1s, [&] {
        admin = desktop.add(u"app.exe", u"Admin", u"Frame");
        desktop.elevateWindow(admin);
    });
    desktop.at(2s, [&] { desktop.setTitleByApp(admin, u"Admin 2"); });
    desktop.at(3s, [&] { desktop.add(u"app.exe", u"User", u"Frame"); });
    EXPECT_EQ(watch(), (Lines{u"Processing All", u"** Could not find window for this section", u"Processing All",
                              kDenied, kWhy, u"Processing All", std::u16string(kSuccess)}));
}

}  // namespace
}  // namespace quelvane::elevated_window_test
