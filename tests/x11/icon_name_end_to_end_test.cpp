// The icon names of real clients, which a minimised window shows, renamed
// with their titles and given back as the windows had them, by /RESTORE and
// by a keeper (a stop, a let-go, a set-back), bare and under openbox; xprop
// reads them back. Under openbox, also what its window list shows for a
// minimised window: the client list menus show an iconified client as
// "(NAME)", NAME being the icon title openbox keeps, which it publishes as
// _NET_WM_VISIBLE_ICON_NAME.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_directory.h"
#include "tests/x11/x11_session.h"

namespace quelvane::x11test::icon_name_end_to_end_test {
namespace {

using namespace std::chrono_literals;

// A runtime directory of its own, the user's alone: no keeper of another
// test on a display of the same number, now or before, holds its lock.
class PrivateRuntime {
public:
    PrivateRuntime() {
        std::filesystem::permissions(fDirectory.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    }
    testing::EnvironmentChanges environment() const { return {{"XDG_RUNTIME_DIR", fDirectory.path().string()}}; }

private:
    testing::TempDirectory fDirectory;
};

// The value xprop reads for aProperty, once it is anExpected, waiting at
// most 10 s for it; the last value read when it never is.
std::string valueOnceItIs(const std::string& aDisplay, const std::string& aWindow, const std::string& aProperty,
                          const std::string& anExpected) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string value = xpropValue(aDisplay, aWindow, aProperty);
    while (value != anExpected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        value = xpropValue(aDisplay, aWindow, aProperty);
    }
    return value;
}

// The windows, as the clients have them: an icon name that is the title, none,
// one set apart, and none on a client that names itself by WM_NAME alone.
const std::vector<std::string> kWindows = {"title=QvMail\tclass=QvIcon\ticonname=QvMail", "title=QvEditor\tclass=QvIcon",
                                           "title=QvShell\tclass=QvIcon\ticonname=ssh", "wmname=QvLegacy\tclass=QvIcon"};
const std::vector<std::string> kRenamed = {"PROD QvMail", "PROD QvEditor", "PROD QvShell", "PROD QvLegacy"};
constexpr std::size_t kHadItsTitle = 0, kHadNone = 1, kHadOneApart = 2, kNamedByWmNameAlone = 3;

// _NET_WM_ICON_NAME and WM_ICON_NAME as xprop reads them, "" for none.
struct IconNames {
    std::string ewmh;
    std::string icccm;
    bool operator==(const IconNames&) const = default;
};
void PrintTo(const IconNames& someNames, std::ostream* aStream) {
    *aStream << "{_NET_WM_ICON_NAME " << someNames.ewmh << ", WM_ICON_NAME " << someNames.icccm << "}";
}
IconNames both(const std::string& aValue) { return {aValue, aValue}; }

class IconNameEndToEnd : public ::testing::TestWithParam<Manager> {
protected:
    IconNameEndToEnd() : fDisplay(desktopFor(GetParam()).server.display()), fTool(fDisplay) {
        fClient = std::make_unique<TestClient>(fDisplay, kWindows);
        if (GetParam() == Manager::openbox) waitUntilShown(fDisplay, fClient->windows());
    }

    const std::string& window(std::size_t anIndex) const { return fClient->window(anIndex); }
    IconNames iconNamesOf(std::size_t anIndex) const {
        return {xpropValue(fDisplay, window(anIndex), "_NET_WM_ICON_NAME"),
                xpropValue(fDisplay, window(anIndex), "WM_ICON_NAME")};
    }
    // Waits until the window reads aTitle (WM_NAME: every client has one).
    void waitForTitle(std::size_t anIndex, const std::string& aTitle) const {
        ASSERT_EQ(valueOnceItIs(fDisplay, window(anIndex), "WM_NAME", "\"" + aTitle + "\""), "\"" + aTitle + "\"");
    }
    // Renamed "PROD " and their titles, the icon names go with them where they
    // were the titles or unset (on a WM_NAME-only client, WM_ICON_NAME alone).
    void expectRenamed() const {
        EXPECT_EQ(iconNamesOf(kHadItsTitle), both("\"PROD QvMail\""));
        EXPECT_EQ(iconNamesOf(kHadNone), both("\"PROD QvEditor\""));
        EXPECT_EQ(iconNamesOf(kHadOneApart), both("\"ssh\""));
        EXPECT_EQ(iconNamesOf(kNamedByWmNameAlone), (IconNames{"", "\"PROD QvLegacy\""}));
    }
    // Given back: as the windows had them.
    void expectGivenBack(const std::string& aMailTitle = "QvMail") const {
        EXPECT_EQ(iconNamesOf(kHadItsTitle), both("\"" + aMailTitle + "\""));
        EXPECT_EQ(iconNamesOf(kHadNone), both(""));
        EXPECT_EQ(iconNamesOf(kHadOneApart), both("\"ssh\""));
        EXPECT_EQ(iconNamesOf(kNamedByWmNameAlone), both(""));
    }

    testing::ChildResult runTool(const std::vector<std::string>& someArguments) const {
        return fTool.run(someArguments, {}, fRuntime.environment());
    }
    std::unique_ptr<testing::BackgroundChild> startKeeper() const {
        return fTool.start({"/WATCH"}, fRuntime.environment());
    }

    std::string fDisplay;
    PrivateRuntime fRuntime;
    ToolCopy fTool;
    std::unique_ptr<TestClient> fClient;
};

const std::string kRules = "[Icons]\nclass=QvIcon\nwindows=all\nsettitle=PROD %title%\n";

TEST_P(IconNameEndToEnd, RestoreGivesBackWhatEachWindowHad) {
    fTool.writeRules(kRules);
    ASSERT_EQ(runTool({}).exitStatus, 0);
    expectRenamed();
    // A second run over titles of its own changes nothing of it.
    ASSERT_EQ(runTool({}).exitStatus, 0);
    expectRenamed();
    const testing::ChildResult restored = runTool({"/RESTORE"});
    ASSERT_EQ(restored.exitStatus, 0) << restored.output;
    waitForTitle(kHadNone, "QvEditor");
    expectGivenBack();
}

// The application sets a title of its own (not its icon name): the keeper
// sets its title back, the icon names with it, and gives both back when stopped.
TEST_P(IconNameEndToEnd, AKeeperSetsBackAndGivesBackTheIconNamesToo) {
    fTool.writeRules(kRules);
    const std::unique_ptr<testing::BackgroundChild> keeper = startKeeper();
    for (std::size_t i = 0; i < kWindows.size(); ++i) waitForTitle(i, kRenamed[i]);
    expectRenamed();
    ASSERT_EQ(fClient->send("title " + window(kHadNone) + " QvEditor 2"), "ok");
    ASSERT_EQ(fClient->send("title " + window(kHadItsTitle) + " QvMail 2"), "ok");
    waitForTitle(kHadNone, "PROD QvEditor 2");
    waitForTitle(kHadItsTitle, "PROD QvMail 2");
    EXPECT_EQ(iconNamesOf(kHadNone), both("\"PROD QvEditor 2\""));
    EXPECT_EQ(iconNamesOf(kHadItsTitle), both("\"PROD QvMail 2\""));
    keeper->signal(SIGTERM);
    const testing::ChildResult end = keeper->waitForExit();
    EXPECT_EQ(end.exitStatus, 0) << end.output << end.errors;
    waitForTitle(kHadNone, "QvEditor 2");
    expectGivenBack("QvMail 2");
}

// A window that no longer matches is let go: its title is its application's
// already, and its icon names come back too.
TEST_P(IconNameEndToEnd, AKeeperThatLetsAWindowGoGivesBackItsIconNames) {
    fTool.writeRules("[Icons]\nclass=QvIcon\nwindows=all\nmatch=wildcard\ntitle=Qv*\nsettitle=PROD %title%\n");
    const std::unique_ptr<testing::BackgroundChild> keeper = startKeeper();
    waitForTitle(kHadNone, "PROD QvEditor");
    waitForTitle(kHadItsTitle, "PROD QvMail");
    ASSERT_EQ(fClient->send("title " + window(kHadNone) + " Editor"), "ok");
    ASSERT_EQ(fClient->send("title " + window(kHadItsTitle) + " Mail"), "ok");
    EXPECT_EQ(valueOnceItIs(fDisplay, window(kHadNone), "WM_ICON_NAME", ""), "");
    EXPECT_EQ(iconNamesOf(kHadNone), both(""));
    EXPECT_EQ(valueOnceItIs(fDisplay, window(kHadItsTitle), "WM_ICON_NAME", "\"Mail\""), "\"Mail\"");
    EXPECT_EQ(iconNamesOf(kHadItsTitle), both("\"Mail\""));
    EXPECT_EQ(xpropValue(fDisplay, window(kHadNone), "WM_NAME"), "\"Editor\"");
    keeper->signal(SIGTERM);
    const testing::ChildResult end = keeper->waitForExit();
    EXPECT_EQ(end.exitStatus, 0) << end.output << end.errors;
}

INSTANTIATE_TEST_SUITE_P(Desktops, IconNameEndToEnd, ::testing::Values(Manager::none, Manager::openbox),
                         [](const ::testing::TestParamInfo<Manager>& anInfo) { return managerName(anInfo.param); });

// The id of the client window of the first xterm, waiting at most 20 s for one.
std::string xtermWindow(const std::string& aDisplay) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        const testing::ChildResult found =
            testing::runChild({"xdotool", "search", "--class", "^XTerm$"}, {{"DISPLAY", aDisplay}});
        std::istringstream ids(found.output);
        unsigned long id = 0;
        if (ids >> id) {
            std::ostringstream hex;
            hex << "0x" << std::hex << id;
            return hex.str();
        }
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(50ms);
    }
}

// The issue's case: an xterm titled "ssh" (its WM_NAME and WM_ICON_NAME),
// minimised, renamed "PROD server": openbox's window list shows it as
// "(PROD server)", then as "(ssh)" again once given back.
TEST(IconNameUnderOpenbox, ItsWindowListShowsAMinimisedWindowByItsNewName) {
    const std::string& display = desktopFor(Manager::openbox).server.display();
    const testing::BackgroundChild xterm({"xterm", "-T", "ssh", "-e", "sleep", "600"}, {{"DISPLAY", display}});
    const std::string window = xtermWindow(display);
    ASSERT_FALSE(window.empty()) << "the xterm did not appear";
    waitUntilShown(display, {window});
    ASSERT_EQ(testing::runChild({"xdotool", "windowminimize", "--sync", window}, {{"DISPLAY", display}}).exitStatus, 0);
    // openbox has it iconified: WM_STATE Iconic, and what its list shows.
    EXPECT_EQ(valueOnceItIs(display, window, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"), "_NET_WM_STATE_HIDDEN");
    EXPECT_EQ(valueOnceItIs(display, window, "_NET_WM_VISIBLE_ICON_NAME", "\"ssh\""), "\"ssh\"");

    const PrivateRuntime runtime;
    const ToolCopy tool(display);
    tool.writeRules("[Prod]\nexe=xterm\ntitle=ssh\nsettitle=PROD server\n");
    const testing::ChildResult run = tool.run({}, {}, runtime.environment());
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(valueOnceItIs(display, window, "_NET_WM_VISIBLE_ICON_NAME", "\"PROD server\""), "\"PROD server\"");
    EXPECT_EQ(xpropValue(display, window, "WM_ICON_NAME"), "\"PROD server\"");
    EXPECT_EQ(xpropValue(display, window, "_NET_WM_STATE"), "_NET_WM_STATE_HIDDEN");

    const testing::ChildResult restored = tool.run({"/RESTORE"}, {}, runtime.environment());
    ASSERT_EQ(restored.exitStatus, 0) << restored.output;
    EXPECT_EQ(valueOnceItIs(display, window, "_NET_WM_VISIBLE_ICON_NAME", "\"ssh\""), "\"ssh\"");
    EXPECT_EQ(xpropValue(display, window, "WM_ICON_NAME"), "\"ssh\"");
}

}  // namespace
}  // namespace quelvane::x11test::icon_name_end_to_end_test
