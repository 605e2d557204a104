// The X11 desktop's watch in this process against a real X server, bare and
// under openbox: real X clients change, open and close windows, the rule
// file's directory changes for real, and real signals arrive.
#include "platform/x11/x11_watch.h"

#include <signal.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "platform/desktop_watch.h"
#include "platform/x11/client_tree.h"
#include "platform/x11/x11_desktop.h"
#include "tests/support/temp_directory.h"
#include "tests/x11/x11_session.h"

namespace quelvane::x11test::x11_watch_test {
namespace {

using namespace std::chrono_literals;
using platform::DesktopWatch;
using platform::WatchReport;
using platform::WindowChange;
using platform::WindowEvent;
using platform::WindowHandle;

WindowHandle handleOf(const std::string& aWindowId) { return std::stoul(aWindowId, nullptr, 16); }

// Every report of a watch over a stretch of time, taken together.
struct Seen {
    std::vector<WindowEvent> windows;
    bool ruleFileTouched = false;
    bool stopRequested = false;

    void add(const WatchReport& aReport) {
        windows.insert(windows.end(), aReport.windows().begin(), aReport.windows().end());
        ruleFileTouched = ruleFileTouched || aReport.ruleFileTouched;
        stopRequested = stopRequested || aReport.stopRequested;
    }
    bool has(const std::string& aWindowId, WindowChange aChange) const {
        return std::find(windows.begin(), windows.end(), WindowEvent{handleOf(aWindowId), aChange}) != windows.end();
    }
    bool mentions(const std::string& aWindowId) const {
        return std::any_of(windows.begin(), windows.end(),
                           [&](const WindowEvent& anEvent) { return anEvent.handle == handleOf(aWindowId); });
    }
};

// Waits until aDone says so, at most aLimit.
Seen watchUntil(DesktopWatch& aWatch, const std::function<bool(const Seen&)>& aDone,
                DesktopWatch::Clock::duration aLimit = 10s) {
    Seen seen;
    const auto deadline = aWatch.now() + aLimit;
    while (!aDone(seen) && aWatch.now() < deadline) seen.add(aWatch.wait(deadline));
    return seen;
}

// Everything reported within aStretch.
Seen watchFor(DesktopWatch& aWatch, DesktopWatch::Clock::duration aStretch) {
    return watchUntil(aWatch, [](const Seen&) { return false; }, aStretch);
}

class X11Watch : public ::testing::TestWithParam<Manager> {
protected:
    X11Watch() : fDisplay(desktopFor(GetParam()).server.display()) {}

    // The client's windows first, then the watch, as the tool does it; then
    // whatever the window manager still does with them is let pass.
    void start(const std::vector<std::string>& someWindowSpecs) {
        fClient = std::make_unique<TestClient>(fDisplay, someWindowSpecs);
        if (GetParam() == Manager::openbox) waitUntilShown(fDisplay, fClient->windows());
        fDesktop = std::make_unique<platform::x11::X11Desktop>(fDisplay);
        fWatch = fDesktop->watch({fRuleFile});
        watchFor(*fWatch, 300ms);
    }
    // Waits until aWindowId is reported with aChange.
    Seen expect(const std::string& aWindowId, WindowChange aChange) {
        return watchUntil(*fWatch, [&](const Seen& aSeen) { return aSeen.has(aWindowId, aChange); });
    }

    std::string fDisplay;
    testing::TempDirectory fDirectory;
    std::filesystem::path fRuleFile = fDirectory.write("quelvane.ini", "[Rule]\ntitle=x\nsettitle=y\n");
    std::unique_ptr<TestClient> fClient;
    std::unique_ptr<platform::x11::X11Desktop> fDesktop;
    std::unique_ptr<DesktopWatch> fWatch;
};

// A new title alone is told as such: the keeper need not read a window
// for it that no rule could take by its title.
TEST_P(X11Watch, ReportsEveryChangeOfAClientsFactsAndANewTitleAsATitleAlone) {
    start({"title=QvWatched\tclass=QvClass", "title=QvBystander\tclass=QvClass"});
    const std::string window = fClient->window(0);
    const std::string bystander = fClient->window(1);
    const std::vector<std::pair<std::string, WindowChange>> changes = {
        {"title " + window + " QvNewTitle", WindowChange::retitled},
        {"wmname " + window + " QvLatin", WindowChange::retitled},
        {"class " + window + " QvOtherClass", WindowChange::changed},
        {"type " + window + " UTILITY", WindowChange::changed},
        {"prop " + window + " _NET_WM_STATE x", WindowChange::changed},
        {"prop " + window + " WM_STATE x", WindowChange::changed},
        {"prop " + window + " _NET_WM_DESKTOP x", WindowChange::changed}};
    for (const auto& [change, kind] : changes) {
        ASSERT_EQ(fClient->send(change), "ok");
        const Seen seen = expect(window, kind);
        EXPECT_TRUE(seen.has(window, kind)) << change;
        EXPECT_FALSE(seen.mentions(bystander)) << change;
    }
    // The tool's own title changes come back too; it compares titles.
    EXPECT_TRUE(fDesktop->setWindowText(handleOf(window), u"QvFromTheTool").succeeded());
    EXPECT_TRUE(expect(window, WindowChange::retitled).has(window, WindowChange::retitled));
}

TEST_P(X11Watch, PropertiesThatAreNoFactsPassUnreported) {
    start({"title=QvQuiet\tclass=QvClass"});
    const std::string window = fClient->window(0);
    ASSERT_EQ(fClient->send("prop " + window + " WM_ICON_NAME QvIcon"), "ok");
    ASSERT_EQ(fClient->send("prop " + window + " _QV_PRIVATE anything"), "ok");
    EXPECT_FALSE(watchFor(*fWatch, 500ms).mentions(window));
    ASSERT_EQ(fClient->send("title " + window + " QvLoud"), "ok");
    EXPECT_TRUE(expect(window, WindowChange::retitled).has(window, WindowChange::retitled));
}

TEST_P(X11Watch, ANewWindowAppearsAndIsWatchedFromThenOn) {
    start({"title=QvOld\tclass=QvClass"});
    const std::string added = fClient->open("title=QvNew\tclass=QvClass");
    EXPECT_TRUE(expect(added, WindowChange::appeared).has(added, WindowChange::appeared));
    if (GetParam() == Manager::openbox) waitUntilShown(fDisplay, {added});
    watchFor(*fWatch, 300ms);

    ASSERT_EQ(fClient->send("title " + added + " QvNewer"), "ok");
    EXPECT_TRUE(expect(added, WindowChange::retitled).has(added, WindowChange::retitled));

    // Unmapped windows are catalogued too, so one that is only created appears.
    const std::string hidden = fClient->open("title=QvHidden\tclass=QvClass\tunmapped");
    EXPECT_TRUE(expect(hidden, WindowChange::appeared).has(hidden, WindowChange::appeared));

    if (GetParam() == Manager::none) {
        // A client made inside a frame of its own: the frame stands for it once it is shown.
        const std::string framed = fClient->open("title=QvFramed\tclass=QvClass\tframed");
        EXPECT_TRUE(expect(framed, WindowChange::appeared).has(framed, WindowChange::appeared));
        // The frame is mapped after its client: let the watch take in the
        // rest of the client's arrival, as for the window above, before
        // its title changes.
        watchFor(*fWatch, 300ms);
        ASSERT_EQ(fClient->send("title " + framed + " QvFramedAgain"), "ok");
        EXPECT_TRUE(expect(framed, WindowChange::retitled).has(framed, WindowChange::retitled));
    }
}

// Destroyed for certain, not only gone from the top level: a window that
// gets its id afterwards is another one.
TEST_P(X11Watch, AClosedWindowIsReportedDestroyed) {
    start({"title=QvDoomed\tclass=QvClass", "title=QvStaying\tclass=QvClass"});
    const std::string doomed = fClient->window(0);
    fClient->destroy(doomed);
    const Seen seen = expect(doomed, WindowChange::destroyed);
    EXPECT_TRUE(seen.has(doomed, WindowChange::destroyed));
    EXPECT_FALSE(seen.mentions(fClient->window(1)));
}

TEST_P(X11Watch, EventsXcbReadAheadDuringARequestAreNotLeftBehind) {
    start({"title=QvAhead\tclass=QvClass", "title=QvOther\tclass=QvClass"});
    const std::string window = fClient->window(0);
    ASSERT_EQ(fClient->send("title " + window + " QvChanged"), "ok");
    // Reading another window's facts reads the socket, which queues the
    // change's event inside XCB: the descriptor no longer shows it.
    ASSERT_TRUE(fDesktop->windowFacts(handleOf(fClient->window(1))));
    const auto deadline = fWatch->now() + 3s;
    const WatchReport report = fWatch->wait(deadline);
    EXPECT_NE(std::find(report.windows().begin(), report.windows().end(),
                        WindowEvent{handleOf(window), WindowChange::retitled}),
              report.windows().end());
}

// A burst longer than one drain, read into XCB's queue by a round trip: the
// events behind it must be reported without waiting for another one.
TEST_P(X11Watch, EventsQueuedBehindALongBurstAreNotStranded) {
    start({"title=QvBefore\tclass=QvClass"});
    const std::string first = fClient->open("title=QvFirst\tclass=QvClass");
    ASSERT_EQ(fClient->send("rootnoise 30000"), "ok");
    const std::string late = fClient->open("title=QvLate\tclass=QvClass");
    // The server has sent everything; a round trip reads it all into XCB.
    fDesktop->windowFacts(handleOf(first));
    EXPECT_TRUE(expect(late, WindowChange::appeared).has(late, WindowChange::appeared));
}

TEST_P(X11Watch, TheRuleFileSavedThroughARenameIsTouchedOtherFilesAreNot) {
    start({"title=QvAny\tclass=QvClass"});
    fDirectory.write("other.ini", "[Other]\n");
    std::filesystem::rename(fDirectory.write("other.tmp", "x"), fDirectory.path() / "elsewhere.ini");
    EXPECT_FALSE(watchFor(*fWatch, 300ms).ruleFileTouched);

    const auto touched = [](const Seen& aSeen) { return aSeen.ruleFileTouched; };
    const std::vector<std::pair<std::string, std::function<void()>>> saves = {
        {"renamed over", [&] { std::filesystem::rename(fDirectory.write("quelvane.ini.tmp", "[New]\n"), fRuleFile); }},
        {"written in place", [&] { fDirectory.write("quelvane.ini", "[Again]\n"); }},
        {"removed", [&] { std::filesystem::remove(fRuleFile); }},
        {"created", [&] { fDirectory.write("quelvane.ini", "[Back]\n"); }},
        {"renamed away", [&] { std::filesystem::rename(fRuleFile, fDirectory.path() / "quelvane.old"); }},
    };
    for (const auto& [name, save] : saves) {
        save();
        EXPECT_TRUE(watchUntil(*fWatch, touched).ruleFileTouched) << name;
        watchFor(*fWatch, 100ms);  // the rest of the same save
    }
}

TEST_P(X11Watch, EveryPlaceTheRuleFileMayBeIsWatchedEvenADirectoryNotMadeYet) {
    start({"title=QvAny\tclass=QvClass"});
    const testing::TempDirectory home;
    const std::filesystem::path configuration = home.path() / ".config" / "quelvane";
    fWatch.reset();
    fWatch = fDesktop->watch(std::vector<std::filesystem::path>{fRuleFile, configuration / "quelvane.ini"});
    const auto touched = [](const Seen& aSeen) { return aSeen.ruleFileTouched; };

    std::filesystem::create_directories(configuration);
    watchFor(*fWatch, 200ms);  // the directories on the way
    std::ofstream(configuration / "other.txt") << "x";
    EXPECT_FALSE(watchFor(*fWatch, 300ms).ruleFileTouched) << "another file there";
    std::ofstream file(configuration / "quelvane.ini");
    EXPECT_TRUE(watchUntil(*fWatch, touched).ruleFileTouched) << "created";
    file << "[Rule]\n" << std::flush;
    EXPECT_TRUE(watchUntil(*fWatch, touched).ruleFileTouched) << "written while still open";
    file.close();
    watchFor(*fWatch, 100ms);
    fDirectory.write("quelvane.ini", "[Beside]\n");
    EXPECT_TRUE(watchUntil(*fWatch, touched).ruleFileTouched) << "the one beside the executable";
}

TEST_P(X11Watch, AStopSignalIsAStopRequest) {
    start({"title=QvAny\tclass=QvClass"});
    for (const int signal : {SIGTERM, SIGINT}) {
        ASSERT_EQ(kill(getpid(), signal), 0);
        EXPECT_TRUE(watchUntil(*fWatch, [](const Seen& aSeen) { return aSeen.stopRequested; }).stopRequested)
            << signal;
    }
    // Once the watch is gone, the signals are as they were: not blocked.
    fWatch.reset();
    sigset_t blocked;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
    EXPECT_FALSE(sigismember(&blocked, SIGTERM));
    EXPECT_FALSE(sigismember(&blocked, SIGINT));
}

TEST_P(X11Watch, WithNothingHappeningTheDeadlineEndsTheWaitEmpty) {
    start({"title=QvAny\tclass=QvClass"});
    const auto begin = fWatch->now();
    const WatchReport report = fWatch->wait(begin + 400ms);
    const auto waited = fWatch->now() - begin;
    EXPECT_TRUE(report.windows().empty());
    EXPECT_FALSE(report.ruleFileTouched);
    EXPECT_FALSE(report.stopRequested);
    EXPECT_GE(waited, 400ms);
    EXPECT_LT(waited, 1400ms);
    // A deadline already passed looks once and returns at once.
    EXPECT_TRUE(fWatch->wait(fWatch->now() - 1s).windows().empty());
}

INSTANTIATE_TEST_SUITE_P(Desktops, X11Watch, ::testing::Values(Manager::none, Manager::openbox),
                         [](const ::testing::TestParamInfo<Manager>& anInfo) { return managerName(anInfo.param); });

TEST(X11WatchServer, TheServerGoingAwayEndsTheWaitWithDesktopUnavailable) {
    XvfbServer server;
    const testing::TempDirectory directory;
    platform::x11::X11Desktop desktop(server.display());
    const auto watch = desktop.watch({directory.write("quelvane.ini", "")});
    std::thread killer([&] {
        std::this_thread::sleep_for(200ms);
        server.stop();
    });
    const auto waitAWhile = [&] {
        for (int wait = 0; wait < 3; ++wait) watch->wait(watch->now() + 10s);
    };
    EXPECT_THROW(waitAWhile(), platform::DesktopUnavailable);
    killer.join();
}

// Title changes cost a lookup, and so does a new window on a bare server;
// only a change in the window tree's structure (here a reparenting) makes the
// watch derive the clients again from the whole tree.
TEST(X11WatchCost, OnlyAReparentingDerivesTheClientsAgain) {
    const XvfbServer server;
    TestClient client(server.display(), {"title=QvOne\tclass=QvClass", "title=QvTwo\tclass=QvClass"});
    const auto connection = platform::x11::XcbConnection::open(server.display());
    const auto atoms = platform::x11::Atoms::intern(connection.get());
    // The real tree, counting what the watch asks of it.
    struct CountingTree final : platform::x11::ClientTree {
        using ClientTree::ClientTree;
        std::vector<xcb_window_t> topLevelClients() override {
            ++derivations;
            return ClientTree::topLevelClients();
        }
        std::vector<xcb_window_t> clientsOfRootChildren(const std::vector<xcb_window_t>& someRootChildren) override {
            rootChildrenLookedInto += static_cast<int>(someRootChildren.size());
            return ClientTree::clientsOfRootChildren(someRootChildren);
        }
        int derivations = 0;
        int rootChildrenLookedInto = 0;
    };
    CountingTree tree(connection, atoms);
    const int& derivations = tree.derivations;
    const int& rootChildrenLookedInto = tree.rootChildrenLookedInto;
    const testing::TempDirectory directory;
    platform::x11::X11Watch watch(connection, atoms, tree, {directory.write("quelvane.ini", "")});
    ASSERT_EQ(derivations, 1);

    for (std::size_t change = 0; change < 20; ++change) {
        ASSERT_EQ(client.send("title " + client.window(change % 2) + " QvTitle" + std::to_string(change)), "ok");
    }
    watchUntil(watch, [&](const Seen& aSeen) { return aSeen.windows.size() >= 2; });
    watchFor(watch, 200ms);
    EXPECT_EQ(derivations, 1);
    EXPECT_EQ(rootChildrenLookedInto, 0);

    const std::string added = client.open("title=QvThree\tclass=QvClass");
    EXPECT_TRUE(watchUntil(watch, [&](const Seen& aSeen) { return aSeen.has(added, WindowChange::appeared); })
                    .has(added, WindowChange::appeared));
    watchFor(watch, 200ms);
    EXPECT_EQ(derivations, 1);
    EXPECT_EQ(rootChildrenLookedInto, 1);  // its mapping

    // Put inside another window, as a window manager frames it: no longer a root child.
    ASSERT_EQ(client.send("reparent " + added + " " + client.window(0)), "ok");
    EXPECT_TRUE(watchUntil(watch, [&](const Seen& aSeen) { return aSeen.has(added, WindowChange::closed); })
                    .has(added, WindowChange::closed));
    EXPECT_EQ(derivations, 2);
}

}  // namespace
}  // namespace quelvane::x11test::x11_watch_test
