// The keeper's claim, window and notification-area icon, in this process
// (under Wine): requests and menu commands arrive as the keeper's commands,
// one claim per name, and the icon shows in the taskbar's place.
#include "platform/win32/keeper_window.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/keeper_tray.h"
#include "tests/support/temp_directory.h"

namespace platform::win32::keeper_window_test {
namespace {

using namespace std::chrono_literals;
using Commands = std::vector<KeeperCommand>;

// Names no other test run on this machine uses.
KeeperNames testNames() {
    static int counter = 0;
    const std::wstring suffix = std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(++counter);
    return {L"Local\\quelvane.keeper.test." + suffix, L"quelvane.keeper.test." + suffix};
}

void pumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

TEST(KeeperClaim, OneKeeperPerNameUntilItEnds) {
    const KeeperNames names = testNames();
    std::unique_ptr<Win32KeeperClaim> first = claimKeeper(names);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(claimKeeper(names), nullptr);
    first.reset();
    EXPECT_NE(claimKeeper(names), nullptr);
}

TEST(KeeperClaim, NoKeeperIsToldWhenNoneRuns) {
    const KeeperNames names = testNames();
    EXPECT_EQ(tellKeeper(names, KeeperCommand::reload, 1s), KeeperAnswer::noKeeper);
    EXPECT_EQ(tellKeeper(names, KeeperCommand::stop, 1s), KeeperAnswer::noKeeper);
    // One that has ended leaves nothing behind.
    claimKeeper(names).reset();
    EXPECT_EQ(tellKeeper(names, KeeperCommand::reload, 1s), KeeperAnswer::noKeeper);
}

TEST(KeeperClaim, RequestsArriveAsCommandsAndAStopWaitsForTheProcessToEnd) {
    const KeeperNames names = testNames();
    const std::unique_ptr<Win32KeeperClaim> claim = claimKeeper(names);
    ASSERT_NE(claim, nullptr);
    EXPECT_EQ(KeeperWindow::ofThisThread(), &claim->window());
    EXPECT_EQ(tellKeeper(names, KeeperCommand::reload, 1s), KeeperAnswer::done);
    EXPECT_EQ(claim->window().takeCommands(), Commands{KeeperCommand::reload});
    // This process is the keeper and does not end: the wait runs out.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(tellKeeper(names, KeeperCommand::stop, 300ms), KeeperAnswer::stillRunning);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 290ms);
    EXPECT_EQ(claim->window().takeCommands(), Commands{KeeperCommand::stop});
    EXPECT_FALSE(claim->window().hasCommands());
}

TEST(KeeperClaim, TheWindowIsTopLevelHiddenAndEndsTheKeeperWhenClosed) {
    const KeeperNames names = testNames();
    const std::unique_ptr<Win32KeeperClaim> claim = claimKeeper(names);
    ASSERT_NE(claim, nullptr);
    const HWND window = FindWindowW(names.windowClass.c_str(), nullptr);
    ASSERT_EQ(window, claim->window().handle());
    EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
    EXPECT_FALSE(IsWindowVisible(window));
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(claim->window().takeCommands(), Commands{KeeperCommand::stop});
}

class KeeperTrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        fClaim = claimKeeper(fNames);
        ASSERT_NE(fClaim, nullptr);
        const std::filesystem::path ruleFile = fDirectory.path() / "quelvane.ini";
        fTray = std::make_unique<KeeperTray>(
            fClaim->window(), KeeperFiles{[ruleFile] { return ruleFile; }, fDirectory.path() / "quelvane.log"}, fEditors);
        pumpMessages();
    }
    void TearDown() override { fTray.reset(); }

    void choose(UINT anItem) { SendMessageW(fClaim->window().handle(), WM_COMMAND, anItem, 0); }

    quelvane::testing::TempDirectory fDirectory;
    KeeperNames fNames = testNames();
    std::unique_ptr<Win32KeeperClaim> fClaim;
    RuleFileEditors fEditors;
    std::unique_ptr<KeeperTray> fTray;
};

TEST_F(KeeperTrayTest, MenuCommandsQueueForTheWatchInTheirOrder) {
    choose(kMenuPause);
    choose(kMenuResume);
    choose(kMenuReload);
    choose(kMenuExit);
    EXPECT_EQ(fClaim->window().takeCommands(),
              (Commands{KeeperCommand::pause, KeeperCommand::resume, KeeperCommand::reload, KeeperCommand::stop}));
    // Anything else on the window is no command.
    choose(9999);
    SendMessageW(fClaim->window().handle(), WM_COMMAND, MAKEWPARAM(kMenuExit, 1), 0);
    EXPECT_FALSE(fClaim->window().hasCommands());
}

TEST_F(KeeperTrayTest, TheIconShowsAndComesBackWhenTheTaskbarRestarts) {
    ASSERT_TRUE(fTray->iconShown());
    // Without a system tray on the X display, Wine shows the icon in a
    // window of explorer's own.
    EXPECT_NE(FindWindowW(L"__winex11_standalone_tray", nullptr), nullptr);
    fTray->setTooltip(u"quelvane - keeping titles\n" + std::u16string(300, u'x'));
    SendMessageW(fClaim->window().handle(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(fTray->iconShown());
    fTray.reset();
}

TEST(SampleRules, AProgramWithoutTheSampleSaysSo) {
    const quelvane::testing::TempDirectory directory;
    EXPECT_THROW(writeSampleRules(directory.path() / "quelvane.ini"), std::system_error);
}

}  // namespace
}  // namespace platform::win32::keeper_window_test
