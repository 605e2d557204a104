// The window manager's own windows (X11: its check window and its popups) are
// no application's: a catch-all rule takes none of them, in a plain run or in
// the keeper, whatever they do later; /LIST leaves them out and /JSON says why.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/program_run.h"
#include "tests/support/watch_mode_fixture.h"

namespace quelvane::window_manager_windows_test {
namespace {

using namespace std::chrono_literals;
using testing::kSuccess;
using testing::Lines;

class WindowManagerWindowsTest : public testing::WatchModeFixture {};

TEST_F(WindowManagerWindowsTest, ACatchAllRuleInTheKeeperTakesNoneOfThem) {
    const auto check = desktop.add(u"openbox", u"Openbox", u"", platform::memory::kWindowManagersWindow);
    const auto popup = desktop.add(u"openbox", u"", u"OPENBOX_FOCUS_CYCLE_POPUP", platform::memory::kWindowManagersWindow);
    const auto app = desktop.add(u"xterm", u"shell", u"XTerm");
    writeRules("[Everything]\nmatch=wildcard\ntitle=*\nwindows=all\nsettitle=Everything %n%\n");
    desktop.at(1s, [&] { desktop.setTitleByApp(check, u"Openbox 2"); });
    desktop.at(2s, [&] { desktop.setVisibleByApp(popup, true); });
    platform::WindowHandle later = 0;
    desktop.at(3s, [&] { later = desktop.add(u"openbox", u"Menu", u"", platform::memory::kWindowManagersWindow); });
    EXPECT_EQ(watch(), (Lines{u"Processing Everything", std::u16string(kSuccess)}));
    EXPECT_EQ(keptTitleOf(app), u"Everything 1");
    for (const auto window : {check, popup, later}) EXPECT_EQ(desktop.window(window).titleChanges, 0);
}

TEST_F(WindowManagerWindowsTest, ListLeavesThemOutAndJsonSaysWhy) {
    desktop.add(u"openbox", u"Openbox", u"", platform::memory::kWindowManagersWindow);
    desktop.add(u"xterm", u"shell", u"XTerm");
    const std::u16string executable = (directory.path() / "quelvane").u16string();
    testing::RecordingLineWriter listed;
    EXPECT_EQ(runProgram({u"/LIST"}, executable, desktop, listed), 0);
    EXPECT_EQ(Lines(listed.lines().begin() + 3, listed.lines().end()), Lines{u"[xterm] - shell - {XTerm}"});
    testing::RecordingLineWriter json;
    EXPECT_EQ(runProgram({u"/JSON"}, executable, desktop, json), 0);
    const std::string& all = json.bytes();
    const std::size_t entry = all.find("\"title\": \"Openbox\"");
    ASSERT_NE(entry, std::string::npos) << all;
    const std::size_t start = all.rfind('{', entry);
    const std::string window = all.substr(start, all.find('}', entry) - start);
    EXPECT_NE(window.find("\"catalogued\": false"), std::string::npos) << window;
    EXPECT_NE(window.find("\"reason\": \"windowManager\""), std::string::npos) << window;
}

}  // namespace
}  // namespace quelvane::window_manager_windows_test
