// One keeper per display, reached from the command line: the real quelvane
// /WATCH on a private Xvfb, with its lock in a runtime directory of the
// test's own, told to reload or stop by /RELOAD, /STOP, a second /WATCH and
// SIGHUP; killed hard, it leaves nothing that blocks the next keeper.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/keeper_lock.h"
#include "tests/support/child_process.h"
#include "tests/support/output_lines.h"
#include "tests/support/temp_directory.h"
#include "tests/x11/x11_session.h"

namespace quelvane::x11test::x11_keeper_end_to_end_test {
namespace {

using namespace std::chrono_literals;
using testing::BackgroundChild;
using testing::ChildResult;
using testing::splitLines;

constexpr const char* kBanner = "Quelvane - Version 1.0 - retitles desktop windows by the rules in quelvane.ini";
constexpr const char* kAskedReload = "-- Reading the rule file again, as asked";
// Each rename names its window: the application's own title, and the one it is given.
const std::string kKeptSuccess = "-- Success - [x11_test_client] 'QvKeep' -> 'QvKept'";
const std::vector<std::string> kKeptSection = {"Processing Kept", kKeptSuccess};

class X11KeeperEndToEnd : public ::testing::Test {
protected:
    X11KeeperEndToEnd() : fDisplay(desktopFor(Manager::none).server.display()), fTool(fDisplay) {
        // The runtime directory is the user's alone, as the base directory rules have it.
        std::filesystem::permissions(fRuntime.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        fClient = std::make_unique<TestClient>(fDisplay, std::vector<std::string>{"title=QvKeep\tclass=QvKeeperClass"});
        fTool.writeRules("[_default]\nexe=x11_test_client\n[Kept]\ntitle=QvKeep\nsettitle=QvKept\n");
    }

    testing::EnvironmentChanges environment() const { return {{"XDG_RUNTIME_DIR", fRuntime.path().string()}}; }

    // A keeper of aTool's display, once it has claimed the display and
    // written its first pass: from then on it takes requests.
    std::unique_ptr<BackgroundChild> startKeeper(const ToolCopy& aTool) const {
        auto keeper = aTool.start({"/WATCH"}, environment());
        EXPECT_EQ(keeper->readLine(), kBanner);
        EXPECT_EQ(keeper->readLine(), "Finding windows...");
        EXPECT_EQ(next(*keeper, 2), kKeptSection);
        return keeper;
    }
    std::unique_ptr<BackgroundChild> startKeeper() const { return startKeeper(fTool); }

    // The keeper's next lines, each waited for at most 20 s.
    static std::vector<std::string> next(BackgroundChild& aKeeper, std::size_t aCount) {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < aCount; ++i) lines.push_back(aKeeper.readLineWithin(20s).value_or("(none)"));
        return lines;
    }

    // quelvane with one option, run to its end beside the keeper.
    ChildResult control(const std::string& anOption, const ToolCopy& aTool) const {
        return aTool.run({anOption}, {}, environment());
    }
    ChildResult control(const std::string& anOption) const { return control(anOption, fTool); }

    std::filesystem::path lockFile(const std::string& aDisplay) const {
        return fRuntime.path() / "quelvane" / platform::posix::keeperLockName(aDisplay);
    }

    static std::vector<std::string> lines(const ChildResult& aResult) { return splitLines(aResult.output); }

    std::string fDisplay;
    ToolCopy fTool;
    testing::TempDirectory fRuntime;
    std::unique_ptr<TestClient> fClient;
};

TEST_F(X11KeeperEndToEnd, WithNoKeeperRunningReloadAndStopSaySoAndFail) {
    for (const std::string option : {"/RELOAD", "/STOP", "/reload", "/stop"}) {
        const ChildResult result = control(option);
        EXPECT_EQ(lines(result), (std::vector<std::string>{kBanner, "** No keeper is running"})) << option;
        EXPECT_EQ(result.exitStatus, 1) << option;
    }
}

// A keeper that runs but reads no request (stopped here with SIGSTOP, as a
// debugger or a stuck write would hold it) is said to be so on standard
// output, within the wait, and nothing is claimed to be done.
TEST_F(X11KeeperEndToEnd, AKeeperThatDoesNotAnswerIsSaidOnStandardOutput) {
    const auto keeper = startKeeper();
    keeper->signal(SIGSTOP);
    const std::string doesNotAnswer =
        "** The keeper runs but did not answer within 5 s (stopped or stuck): it takes the request only if it answers "
        "again";
    struct Case {
        std::string option;
        std::vector<std::string> afterBanner;
    };
    const Case cases[] = {
        {"/RESTORE",
         {"** A keeper holds this session but does not answer: its titles cannot be given back while it runs"}},
        {"/RELOAD", {doesNotAnswer}},
        {"/WATCH", {"** Another keeper holds this session but does not answer"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.option);
        const auto started = std::chrono::steady_clock::now();
        const ChildResult result = control(each.option);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 15s) << "bounded";
        std::vector<std::string> expected{kBanner};
        expected.insert(expected.end(), each.afterBanner.begin(), each.afterBanner.end());
        EXPECT_EQ(lines(result), expected) << result.errors;
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(xpropValue(fDisplay, fClient->window(0), "_NET_WM_NAME"), "\"QvKept\"") << "nothing given back";
    }
    // Running again, it takes what waited.
    keeper->signal(SIGCONT);
    EXPECT_EQ(control("/STOP").exitStatus, 0);
    const ChildResult end = keeper->waitForExit();
    EXPECT_EQ(end.exitStatus, 0) << end.output;
}

TEST_F(X11KeeperEndToEnd, ASecondWatchTellsTheFirstToReloadAndEndsWithStatusZero) {
    const auto keeper = startKeeper();
    EXPECT_TRUE(std::filesystem::is_regular_file(lockFile(fDisplay)));

    const ChildResult second = control("/WATCH");
    EXPECT_EQ(lines(second),
              (std::vector<std::string>{kBanner,
                                        "-- A keeper is already running; it was told to resume if paused, and to read its rule file again"}));
    EXPECT_EQ(second.exitStatus, 0);
    EXPECT_EQ(next(*keeper, 3), (std::vector<std::string>{kAskedReload, "Processing Kept", kKeptSuccess}));
    EXPECT_EQ(xpropValue(fDisplay, fClient->window(0), "_NET_WM_NAME"), "\"QvKept\"");

    // Still the one keeper, and it still holds its window.
    EXPECT_EQ(keeper->exitStatusIfEnded(), std::nullopt);
    ASSERT_EQ(fClient->send("title " + fClient->window(0) + " QvKeep again"), "ok");
    EXPECT_EQ(next(*keeper, 2),
              (std::vector<std::string>{"Processing Kept", "-- Success - [x11_test_client] 'QvKeep again' -> 'QvKept'"}));
    EXPECT_EQ(control("/STOP").exitStatus, 0);
}

// A reload asked for with the rule file unchanged keeps the held window,
// though a window alike (its application's title, class, executable) has
// opened since, and the held title stays.
TEST_F(X11KeeperEndToEnd, AReloadWithTheFileUnchangedKeepsTheHeldWindowBesideATwin) {
    const auto keeper = startKeeper();
    const TestClient twin(fDisplay, {"title=QvKeep\tclass=QvKeeperClass"});
    ASSERT_EQ(control("/RELOAD").exitStatus, 0);
    EXPECT_EQ(next(*keeper, 3), (std::vector<std::string>{kAskedReload, "Processing Kept", kKeptSuccess}));
    EXPECT_EQ(xpropValue(fDisplay, fClient->window(0), "_NET_WM_NAME"), "\"QvKept\"");
    EXPECT_EQ(xpropValue(fDisplay, twin.window(0), "_NET_WM_NAME"), "\"QvKeep\"");
    EXPECT_EQ(control("/STOP").exitStatus, 0);
    EXPECT_EQ(xpropValue(fDisplay, fClient->window(0), "_NET_WM_NAME"), "\"QvKeep\"") << "given back at the stop";
}

// A twin that nothing tells apart (one client's three windows alike in
// everything), renamed by /RENAME while the keeper runs: the keeper is asked
// to hold that window, by its handle, and sets back the titles its
// application gives it while it is open; its twins are left alone. A forget
// lets it go.
TEST_F(X11KeeperEndToEnd, ATwinRenamedWhileTheKeeperRunsIsHeldByItUntilForgotten) {
    const std::string spec = "title=QvTwin\tclass=QvTwinClass";
    TestClient twins(fDisplay, {spec, spec, spec});
    const auto keeper = startKeeper();
    const std::string named = twins.window(1);
    const auto titleOf = [this](const std::string& aWindow) { return xpropValue(fDisplay, aWindow, "_NET_WM_NAME"); };
    const auto becomes = [&](const std::string& aWindow, const std::string& aTitle) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (titleOf(aWindow) != "\"" + aTitle + "\"") {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    };

    const ChildResult renamed = fTool.run({"/RENAME", "/WINDOW", named, "QvNamed"}, {}, environment());
    EXPECT_EQ(renamed.exitStatus, 0);
    EXPECT_EQ(lines(renamed),
              (std::vector<std::string>{
                  kBanner,
                  "** Nothing tells this window from 2 other open window(s) of the same executable, class, command "
                  "line and title: it is renamed now, but no rule can name it again once it closes, and no section "
                  "is written",
                  "-- Success", "-- The running keeper holds this window for as long as it is open"}));
    EXPECT_EQ(next(*keeper, 1), (std::vector<std::string>{
                                    "-- Holding [x11_test_client] 'QvNamed' as /RENAME asked, for as long as it is open"}));

    // Its application sets a title of its own: the keeper sets it back.
    EXPECT_EQ(twins.send("title " + named + " QvTwin busy"), "ok");
    EXPECT_EQ(next(*keeper, 2), (std::vector<std::string>{"Processing /RENAME of window " + named,
                                                          "-- Success - [x11_test_client] 'QvTwin busy' -> 'QvNamed'"}));
    EXPECT_TRUE(becomes(named, "QvNamed"));
    // A reload asked for keeps the hold and writes nothing.
    ASSERT_EQ(control("/RELOAD").exitStatus, 0);
    EXPECT_EQ(next(*keeper, 5),
              (std::vector<std::string>{kAskedReload, "Processing Kept", kKeptSuccess, "Processing /RENAME of window " + named,
                                        "-- Success - [x11_test_client] 'QvTwin busy' -> 'QvNamed'"}));
    for (const std::size_t twin : {0U, 2U}) EXPECT_EQ(titleOf(twins.window(twin)), "\"QvTwin\"") << twin;
    EXPECT_EQ(twins.send("title " + named + " QvTwin again"), "ok");
    EXPECT_EQ(next(*keeper, 2), (std::vector<std::string>{"Processing /RENAME of window " + named,
                                                          "-- Success - [x11_test_client] 'QvTwin again' -> 'QvNamed'"}));

    // Forgotten: let go, its own title back, and its next title is its own.
    const ChildResult forgot = fTool.run({"/RENAME", "/WINDOW", named, ""}, {}, environment());
    EXPECT_EQ(forgot.exitStatus, 0);
    EXPECT_EQ(lines(forgot).back(), "-- Given back: [x11_test_client] 'QvNamed' -> 'QvTwin again'");
    EXPECT_EQ(next(*keeper, 1), (std::vector<std::string>{"-- Let go as /RENAME asked: window " + named}));
    EXPECT_EQ(twins.send("title " + named + " QvTwin free"), "ok");
    EXPECT_EQ(control("/STOP").exitStatus, 0);
    EXPECT_EQ(titleOf(named), "\"QvTwin free\"");
    for (const std::size_t twin : {0U, 2U}) EXPECT_EQ(titleOf(twins.window(twin)), "\"QvTwin\"") << twin;
}

// Asked to, the keeper reads its rule file again and applies every rule anew.
TEST_F(X11KeeperEndToEnd, ReloadAndSighupMakeTheKeeperReadItsRuleFileAgain) {
    const auto keeper = startKeeper();

    const ChildResult reload = control("/RELOAD");
    EXPECT_EQ(lines(reload), (std::vector<std::string>{kBanner, "-- The keeper was told to read its rule file again"}));
    EXPECT_EQ(reload.exitStatus, 0);
    EXPECT_EQ(next(*keeper, 3), (std::vector<std::string>{kAskedReload, "Processing Kept", kKeptSuccess}));

    // The daemons' convention: SIGHUP. The keeper has claimed the display
    // (its first pass is written), so the signal is its to take.
    keeper->signal(SIGHUP);
    EXPECT_EQ(next(*keeper, 3), (std::vector<std::string>{kAskedReload, "Processing Kept", kKeptSuccess}));
    EXPECT_EQ(keeper->exitStatusIfEnded(), std::nullopt);

    const ChildResult stop = control("/STOP");
    EXPECT_EQ(stop.exitStatus, 0);
    EXPECT_EQ(keeper->waitForExit().exitStatus, 0);
}

TEST_F(X11KeeperEndToEnd, StopEndsTheKeeperWithStatusZeroAndWaitsUntilItHasEnded) {
    const auto keeper = startKeeper();
    // A set-back the keeper has to write while it is told to end.
    ASSERT_EQ(fClient->send("title " + fClient->window(0) + " QvKeep changed"), "ok");

    const ChildResult stop = control("/STOP");
    EXPECT_EQ(lines(stop), (std::vector<std::string>{kBanner, "-- The keeper has ended"}));
    EXPECT_EQ(stop.exitStatus, 0);
    // Ended by the time /STOP returned: nothing left to wait for.
    EXPECT_EQ(keeper->exitStatusIfEnded(), std::optional<int>(0));
    const ChildResult end = keeper->waitForExit();
    EXPECT_EQ(end.exitStatus, 0);
    // Every line it wrote is whole: a set-back either came out entire or not
    // at all; the last says why it ended.
    std::vector<std::string> written = lines(end);
    ASSERT_FALSE(written.empty());
    EXPECT_TRUE(written.back().starts_with("-- Stopped by SIGTERM (/STOP sends it): ")) << end.output;
    written.pop_back();
    EXPECT_TRUE(written.empty() ||
                written == (std::vector<std::string>{"Processing Kept",
                                                     "-- Success - [x11_test_client] 'QvKeep changed' -> 'QvKept'"}))
        << end.output;
    // The lock file is emptied as the keeper ends; nobody holds it.
    EXPECT_EQ(std::filesystem::file_size(lockFile(fDisplay)), 0u);
    EXPECT_EQ(lines(control("/RELOAD")), (std::vector<std::string>{kBanner, "** No keeper is running"}));
}

// A keeper that cannot act on the request (stopped by SIGSTOP): /STOP gives up
// after 5 s, says it did not answer and fails; once it runs again, the
// request ends it.
TEST_F(X11KeeperEndToEnd, StopWaitsFiveSecondsAtMostForAKeeperThatDoesNotEnd) {
    const auto keeper = startKeeper();
    keeper->signal(SIGSTOP);
    const auto start = std::chrono::steady_clock::now();
    const ChildResult stop = control("/STOP");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(lines(stop), (std::vector<std::string>{kBanner, "** The keeper runs but did not answer within 5 s (stopped "
                                                              "or stuck): it takes the request only if it answers "
                                                              "again"}));
    EXPECT_EQ(stop.exitStatus, 1);
    EXPECT_GE(waited, 5s);
    EXPECT_LT(waited, 30s);  // generous: a slow machine starts the process slowly, the wait itself is bounded
    keeper->signal(SIGCONT);
    EXPECT_EQ(keeper->waitForExit().exitStatus, 0);
}

TEST_F(X11KeeperEndToEnd, AKeeperKilledHardLeavesNothingThatBlocksTheNext) {
    {
        const auto killed = startKeeper();
        killed->signal(SIGKILL);
        EXPECT_EQ(killed->waitForExit().exitStatus, 128 + SIGKILL);
    }
    // Its lock file stays, with its process id, but nobody holds it.
    std::string left;
    std::getline(std::ifstream(lockFile(fDisplay)), left);
    EXPECT_FALSE(left.empty());
    for (const std::string option : {"/RELOAD", "/STOP"}) {
        const ChildResult result = control(option);
        EXPECT_EQ(lines(result), (std::vector<std::string>{kBanner, "** No keeper is running"})) << option;
        EXPECT_EQ(result.exitStatus, 1) << option;
    }

    // A number in the file is for people: one that now names a live process
    // (the number reused) does not make that process the keeper.
    BackgroundChild bystander({"sleep", "60"});
    std::ofstream(lockFile(fDisplay), std::ios::trunc) << bystander.pid() << "\n";
    EXPECT_EQ(control("/STOP").exitStatus, 1);
    EXPECT_EQ(bystander.exitStatusIfEnded(), std::nullopt);

    // The next keeper starts as if none had ever run (the window's
    // application first takes its own title back).
    ASSERT_EQ(fClient->send("title " + fClient->window(0) + " QvKeep"), "ok");
    const auto next = startKeeper();
    EXPECT_EQ(control("/STOP").exitStatus, 0);
    EXPECT_EQ(next->waitForExit().exitStatus, 0);
}

// Each display has its keeper: one on another display is neither told nor
// in the way.
TEST_F(X11KeeperEndToEnd, EachDisplayHasItsOwnKeeper) {
    const XvfbServer otherServer;
    const ToolCopy otherTool(otherServer.display());
    otherTool.writeRules("[_default]\nexe=x11_test_client\n[Kept]\ntitle=QvKeep\nsettitle=QvKept\n");
    const TestClient otherClient(otherServer.display(), {"title=QvKeep\tclass=QvKeeperClass"});

    const auto keeper = startKeeper();
    const auto otherKeeper = startKeeper(otherTool);
    EXPECT_NE(lockFile(fDisplay), lockFile(otherServer.display()));

    const ChildResult stopOther = control("/STOP", otherTool);
    EXPECT_EQ(stopOther.exitStatus, 0);
    EXPECT_EQ(otherKeeper->waitForExit().exitStatus, 0);
    EXPECT_EQ(keeper->exitStatusIfEnded(), std::nullopt);
    EXPECT_EQ(control("/RELOAD", otherTool).exitStatus, 1);

    EXPECT_EQ(control("/RELOAD").exitStatus, 0);
    EXPECT_EQ(next(*keeper, 1), std::vector<std::string>{kAskedReload});
    EXPECT_EQ(control("/STOP").exitStatus, 0);
    EXPECT_EQ(keeper->waitForExit().exitStatus, 0);
}

// A cleaner of /tmp, or `rm -r` of the runtime directory, takes the lock
// file: the keeper is still found and told, and stays the only one.
TEST_F(X11KeeperEndToEnd, AKeeperWhoseLockDirectoryIsRemovedIsStillFoundAndAlone) {
    const auto keeper = startKeeper();
    std::filesystem::remove_all(fRuntime.path() / "quelvane");

    const ChildResult reload = control("/RELOAD");
    EXPECT_EQ(lines(reload), (std::vector<std::string>{kBanner, "-- The keeper was told to read its rule file again"}));
    EXPECT_EQ(reload.exitStatus, 0);
    EXPECT_EQ(next(*keeper, 3), (std::vector<std::string>{kAskedReload, "Processing Kept", kKeptSuccess}));

    const ChildResult second = control("/WATCH");
    EXPECT_EQ(lines(second),
              (std::vector<std::string>{kBanner,
                                        "-- A keeper is already running; it was told to resume if paused, and to read its rule file again"}));
    EXPECT_EQ(next(*keeper, 1), std::vector<std::string>{kAskedReload});

    const ChildResult stop = control("/STOP");
    EXPECT_EQ(lines(stop), (std::vector<std::string>{kBanner, "-- The keeper has ended"}));
    EXPECT_EQ(keeper->exitStatusIfEnded(), std::optional<int>(0));
}

// ":N", "unix:N", ":0N", ":N.0" and the socket's path are one display, and so one keeper.
TEST_F(X11KeeperEndToEnd, EverySpellingOfTheDisplayReachesTheOneKeeper) {
    const auto keeper = startKeeper();
    const std::string number = fDisplay.substr(fDisplay.rfind(':') + 1);
    for (const std::string& spelling :
         {"unix:" + number, ":0" + number, fDisplay + ".0", "unix/:" + number, "/tmp/.X11-unix/X" + number}) {
        SCOPED_TRACE(spelling);
        const ToolCopy tool(spelling);
        tool.writeRules("[_default]\nexe=x11_test_client\n[Kept]\ntitle=QvKeep\nsettitle=QvKept\n");
        EXPECT_EQ(control("/RELOAD", tool).exitStatus, 0);
        EXPECT_EQ(next(*keeper, 3), (std::vector<std::string>{kAskedReload, "Processing Kept", kKeptSuccess}));
        const ChildResult second = control("/WATCH", tool);
        EXPECT_EQ(lines(second).back(), "-- A keeper is already running; it was told to resume if paused, and to read its rule file again");
        EXPECT_EQ(next(*keeper, 1), std::vector<std::string>{kAskedReload});
        EXPECT_EQ(next(*keeper, 2), kKeptSection);
    }
    // One title, kept by one keeper.
    EXPECT_EQ(xpropValue(fDisplay, fClient->window(0), "_NET_WM_NAME"), "\"QvKept\"");
    const ToolCopy unixTool("unix:" + number);
    EXPECT_EQ(lines(control("/STOP", unixTool)), (std::vector<std::string>{kBanner, "-- The keeper has ended"}));
    EXPECT_EQ(keeper->exitStatusIfEnded(), std::optional<int>(0));
}

// A server that also listens on TCP is the same server by the loopback
// addresses and by this machine's name: a second keeper there is refused.
TEST_F(X11KeeperEndToEnd, TheSameServerOverTcpHasTheOneKeeper) {
    const XvfbServer tcpServer({"-listen", "tcp"});
    const std::string number = tcpServer.display().substr(tcpServer.display().rfind(':') + 1);
    const TestClient tcpClient(tcpServer.display(), {"title=QvKeep\tclass=QvKeeperClass"});
    const ToolCopy tool(tcpServer.display());
    tool.writeRules("[_default]\nexe=x11_test_client\n[Kept]\ntitle=QvKeep\nsettitle=QvKept\n");
    const auto keeper = startKeeper(tool);
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    for (const std::string& spelling :
         {"localhost:" + number, "127.0.0.1:" + number, "::1:" + number, std::string(host) + ":" + number}) {
        SCOPED_TRACE(spelling);
        const ToolCopy other(spelling);
        other.writeRules("[_default]\nexe=x11_test_client\n[Kept]\ntitle=QvKeep\nsettitle=QvKept\n");
        // Started in the background: a second keeper that took the server
        // for another would run on, and must fail the test, not hang it.
        const auto second = other.start({"/WATCH"}, environment());
        EXPECT_EQ(next(*second, 2),
                  (std::vector<std::string>{kBanner, "-- A keeper is already running; it was told to resume if paused, "
                                                     "and to read its rule file again"}));
        EXPECT_EQ(next(*keeper, 1), std::vector<std::string>{kAskedReload});
        if (!::testing::Test::HasFailure()) {
            EXPECT_EQ(second->waitForExit().exitStatus, 0);
        }
        EXPECT_EQ(next(*keeper, 2), kKeptSection);
    }
    const ToolCopy local(":" + number);
    EXPECT_EQ(lines(control("/STOP", local)), (std::vector<std::string>{kBanner, "-- The keeper has ended"}));
    EXPECT_EQ(keeper->waitForExit().exitStatus, 0);
}

// Without XDG_RUNTIME_DIR the lock lies under the home directory, where no
// other user can make its folder first: a folder of that name another user
// made in the temporary directory keeps no keeper from starting.
TEST_F(X11KeeperEndToEnd, WithoutARuntimeDirectoryTheLockIsUnderTheHomeDirectory) {
    const testing::TempDirectory home;
    const testing::TempDirectory temporary;
    const std::filesystem::path squatted = temporary.path() / ("quelvane-" + std::to_string(geteuid()));
    std::filesystem::create_directory(squatted);
    std::filesystem::permissions(squatted, std::filesystem::perms::all, std::filesystem::perm_options::replace);
    const testing::EnvironmentChanges noRuntime = {
        {"XDG_RUNTIME_DIR", std::nullopt}, {"HOME", home.path().string()}, {"TMPDIR", temporary.path().string()}};
    auto keeper = fTool.start({"/WATCH"}, noRuntime);
    EXPECT_EQ(next(*keeper, 4), (std::vector<std::string>{kBanner, "Finding windows...", "Processing Kept", kKeptSuccess}));
    const std::filesystem::path lock = home.path() / ".cache" / "quelvane" / platform::posix::keeperLockName(fDisplay);
    EXPECT_TRUE(std::filesystem::is_regular_file(lock));
    struct stat status{};
    ASSERT_EQ(stat(lock.parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(squatted));
    EXPECT_EQ(lines(fTool.run({"/STOP"}, {}, noRuntime)), (std::vector<std::string>{kBanner, "-- The keeper has ended"}));
    EXPECT_EQ(keeper->waitForExit().exitStatus, 0);
}

// /RESTORE needs no lock to give titles back: a lock folder that is not the
// user's alone is said in one line, and the titles come back all the same.
TEST_F(X11KeeperEndToEnd, RestoreGivesTitlesBackThoughTheLockPlaceIsNotTrusted) {
    ASSERT_EQ(lines(fTool.run({}, {}, environment())).back(), "-- Success");
    ASSERT_EQ(xpropValue(fDisplay, fClient->window(0), "_NET_WM_NAME"), "\"QvKept\"");
    const std::filesystem::path place = fRuntime.path() / "quelvane";
    std::filesystem::create_directory(place);
    std::filesystem::permissions(place, std::filesystem::perms::all, std::filesystem::perm_options::replace);
    const ChildResult restored = control("/RESTORE");
    EXPECT_EQ(lines(restored),
              (std::vector<std::string>{
                  kBanner,
                  "** No keeper can be kept from starting meanwhile (" + place.string() +
                      " is not a directory of this user's alone: Operation not permitted); the titles are given back "
                      "all the same",
                  "Finding windows...", "-- Given back: [x11_test_client] 'QvKept' -> 'QvKeep'"}));
    EXPECT_EQ(restored.exitStatus, 0);
    EXPECT_EQ(xpropValue(fDisplay, fClient->window(0), "_NET_WM_NAME"), "\"QvKeep\"");
    // A keeper is refused there, as before: the folder is not to be trusted.
    EXPECT_EQ(control("/WATCH").exitStatus, 1);
}

// A FIFO where the lock file belongs: named at once, with what to do.
TEST_F(X11KeeperEndToEnd, AFifoAtTheLockPathIsNamedAndHangsNothing) {
    std::filesystem::create_directory(fRuntime.path() / "quelvane");
    std::filesystem::permissions(fRuntime.path() / "quelvane", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    ASSERT_EQ(mkfifo(lockFile(fDisplay).c_str(), 0600), 0);
    const std::string named =
        lockFile(fDisplay).string() + " is a FIFO, where the keeper's lock file belongs: remove it, then try again";
    for (const std::string option : {"/RELOAD", "/STOP", "/WATCH"}) {
        const auto started = std::chrono::steady_clock::now();
        const ChildResult result = control(option);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << option;
        EXPECT_EQ(result.exitStatus, 1) << option;
        EXPECT_NE((result.output + result.errors).find(named), std::string::npos) << option << result.output << result.errors;
    }
}

}  // namespace
}  // namespace quelvane::x11test::x11_keeper_end_to_end_test
