// quelvane /WATCH, the real binary with a rule file beside a copy of it,
// against a real X client on a private Xvfb, bare and under openbox; xprop
// reads the titles back from the server.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_directory.h"
#include "tests/x11/x11_session.h"

namespace quelvane::x11test::x11_watch_end_to_end_test {
namespace {

using namespace std::chrono_literals;

// AddressSanitizer keeps freed memory aside for a while, and slows every
// step many times over: neither a memory bound nor a time holds there.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

const std::string kRulePrefix = "[_default]\nexe=x11_test_client\n";
const std::vector<std::string> kSuccess = {"-- Success"};

// One quelvane /WATCH run, read line by line as it writes.
class WatchRun {
public:
    // Starts it and reads the banner, "Finding windows..." and the first pass's lines.
    WatchRun(const ToolCopy& aTool, std::size_t aFirstPassLines) : fTool(aTool.start({"/WATCH"})) {
        EXPECT_TRUE(fTool->readLine().starts_with("Quelvane - Version 1.0"));
        EXPECT_EQ(fTool->readLine(), "Finding windows...");
        for (std::size_t i = 0; i < aFirstPassLines; ++i) fFirstPass.push_back(fTool->readLine());
    }
    // Its lines as outcomes: a success without the window it names (see outcomeOf).
    std::vector<std::string> firstPass() const { return testing::outcomesOf(fFirstPass); }

    // The next lines, each waited for at most 10 s ("(none)" for one that did not come).
    std::vector<std::string> next(std::size_t aCount) { return testing::outcomesOf(nextWhole(aCount)); }
    std::vector<std::string> nextWhole(std::size_t aCount) {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < aCount; ++i) lines.push_back(fTool->readLineWithin(10s).value_or("(none)"));
        return lines;
    }
    // Every line written within aStretch.
    std::vector<std::string> linesWithin(std::chrono::milliseconds aStretch) {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + aStretch;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return lines;
            const auto line = fTool->readLineWithin(left);
            if (!line) return lines;
            lines.push_back(testing::outcomeOf(*line));
        }
    }
    // Its peak resident memory so far (VmHWM), in KiB.
    long peakResidentKiB() const {
        std::ifstream status("/proc/" + std::to_string(fTool->pid()) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
        }
        return -1;
    }
    // SIGSTOP and SIGCONT, to hold it while the desktop changes.
    void signal(int aSignal) { fTool->signal(aSignal); }
    // Sends aSignal without pause until it has ended, then takes the rest of its output.
    testing::ChildResult stopWithoutPause(int aSignal = SIGTERM) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!fTool->exitStatusIfEnded() && std::chrono::steady_clock::now() < deadline) fTool->signal(aSignal);
        return fTool->waitForExit();
    }
    testing::ChildResult stop(int aSignal = SIGTERM) {
        fTool->signal(aSignal);
        return fTool->waitForExit();
    }

private:
    std::unique_ptr<testing::BackgroundChild> fTool;
    std::vector<std::string> fFirstPass;
};

std::vector<std::string> processed(const std::string& aSection, const std::string& anOutcome = "-- Success") {
    return {"Processing " + aSection, anOutcome};
}

class X11WatchEndToEnd : public ::testing::TestWithParam<Manager> {
protected:
    X11WatchEndToEnd() : fDisplay(desktopFor(GetParam()).server.display()), fTool(fDisplay) {}

    // The client's windows, taken in by the window manager when there is one.
    std::unique_ptr<TestClient> startClient(const std::vector<std::string>& someWindowSpecs) {
        auto client = std::make_unique<TestClient>(fDisplay, someWindowSpecs);
        if (GetParam() == Manager::openbox) waitUntilShown(fDisplay, client->windows());
        return client;
    }
    std::string titleOf(const std::string& aWindowId) const { return xpropValue(fDisplay, aWindowId, "_NET_WM_NAME"); }

    std::string fDisplay;
    ToolCopy fTool;
};

// A client destroys a held window and at once makes another with the same
// id, in one burst of events: same class, same process, another document.
// The destroy ends the hold; the new window is only a rule's that matches it.
TEST_P(X11WatchEndToEnd, ANewWindowWithAHeldWindowsIdIsNotHeld) {
    const auto client = startClient({"title=Doc A - Editor\tclass=QvEditor"});
    const std::string window = client->window(0);
    fTool.writeRules(kRulePrefix + "[Secret]\ntitle=Doc A - Editor\nsettitle=SECRET PROJECT A\n" +
                     "[Other]\ntitle=Doc C - Editor\nsettitle=PROJECT C\n");
    WatchRun run(fTool, 4);
    EXPECT_EQ(run.firstPass(), (std::vector<std::string>{"Processing Secret", "-- Success", "Processing Other",
                                                         "** Could not find window for this section"}));
    ASSERT_EQ(client->send("reuse " + window + " title=Doc B - Editor\tclass=QvEditor"), "reused");
    if (GetParam() == Manager::openbox) waitForWindowManager(fDisplay, 1);
    ASSERT_EQ(client->send("title " + window + " Doc B - Editor (2)"), "ok");
    // The next window with the id is one a rule matches: its lines are the next.
    ASSERT_EQ(client->send("reuse " + window + " title=Doc C - Editor\tclass=QvEditor"), "reused");
    EXPECT_EQ(run.nextWhole(2), (std::vector<std::string>{"Processing Other",
                                                          "-- Success - [x11_test_client] 'Doc C - Editor' -> 'PROJECT C'"}));
    EXPECT_EQ(titleOf(window), "\"PROJECT C\"");
    EXPECT_EQ(run.stop().exitStatus, 0);
}

TEST_P(X11WatchEndToEnd, SetsAHeldTitleBackWhenItsApplicationChangesIt) {
    const auto client = startClient({"title=QvApp\tclass=QvClass", "title=QvBystander\tclass=QvClass"});
    const std::string window = client->window(0);
    fTool.writeRules(kRulePrefix + "[Held]\ntitle=QvApp\nsettitle=QvHeld\n");
    WatchRun run(fTool, 2);
    EXPECT_EQ(run.firstPass(), processed("Held"));
    EXPECT_EQ(titleOf(window), "\"QvHeld\"");

    for (const std::string own : {"QvApp again", "QvApp - document 2", "QvHeld!"}) {
        ASSERT_EQ(client->send("title " + window + " " + own), "ok");
        EXPECT_EQ(run.nextWhole(2), (std::vector<std::string>{"Processing Held", "-- Success - [x11_test_client] '" +
                                                                                      own + "' -> 'QvHeld'"}));
        EXPECT_EQ(titleOf(window), "\"QvHeld\"") << own;
        EXPECT_EQ(xpropValue(fDisplay, window, "WM_NAME"), "\"QvHeld\"") << own;
    }
    // Other windows' changes write nothing.
    ASSERT_EQ(client->send("title " + client->window(1) + " QvApp"), "ok");
    EXPECT_EQ(run.linesWithin(500ms), std::vector<std::string>{});
    EXPECT_EQ(titleOf(client->window(1)), "\"QvApp\"");

    // Stopped, it gives the window the title its application set last.
    const testing::ChildResult end = run.stop();
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(end.output, "-- Stopped by SIGTERM (/STOP sends it): 1 title given back\n");
    // Its last title was the keeper's with "!" added: taken as its own
    // title, "QvApp - document 2", with the same change.
    EXPECT_EQ(titleOf(window), "\"QvApp - document 2!\"");
}

TEST_P(X11WatchEndToEnd, RenamesAMatchingWindowThatOpensLater) {
    const auto client = startClient({"title=QvEarly\tclass=QvClass"});
    fTool.writeRules(kRulePrefix + "[Later]\ntitle=QvLater\nsettitle=QvRenamedLater\n");
    WatchRun run(fTool, 2);
    EXPECT_EQ(run.firstPass(), processed("Later", "** Could not find window for this section"));

    const std::string later = client->open("title=QvLater\tclass=QvClass");
    EXPECT_EQ(run.next(2), processed("Later"));
    EXPECT_EQ(titleOf(later), "\"QvRenamedLater\"");
    // Taken in by the window manager, it stays the same window, held as before.
    EXPECT_EQ(run.linesWithin(1s), std::vector<std::string>{});
    ASSERT_EQ(client->send("title " + later + " QvLater"), "ok");
    EXPECT_EQ(run.next(2), processed("Later"));
    EXPECT_EQ(titleOf(later), "\"QvRenamedLater\"");
    EXPECT_EQ(run.stop().exitStatus, 0);
}

TEST_P(X11WatchEndToEnd, TheRuleMovesToAnotherMatchWhenItsWindowCloses) {
    const auto client = startClient({"title=QvMover\tclass=QvClass"});
    const std::string first = client->window(0);
    fTool.writeRules(kRulePrefix + "[Mover]\ntitle=QvMover\nsettitle=QvMoved\n");
    WatchRun run(fTool, 2);
    EXPECT_EQ(run.firstPass(), processed("Mover"));

    client->destroy(first);
    EXPECT_EQ(run.linesWithin(500ms), std::vector<std::string>{});  // a look that finds nothing writes nothing
    const std::string second = client->open("title=QvMover\tclass=QvClass");
    EXPECT_EQ(run.next(2), processed("Mover"));
    EXPECT_EQ(titleOf(second), "\"QvMoved\"");
    ASSERT_EQ(client->send("title " + second + " QvMover"), "ok");
    EXPECT_EQ(run.next(2), processed("Mover"));
    EXPECT_EQ(titleOf(second), "\"QvMoved\"");
    EXPECT_EQ(run.stop().exitStatus, 0);
}

// Held while a window appears, a burst of unrelated events, and a matching
// window: reading the first window's facts takes them all into XCB's queue,
// and the matching window must still be renamed without another event.
TEST_P(X11WatchEndToEnd, AWindowBehindALongBurstIsRenamedWithoutAnotherEvent) {
    const auto client = startClient({"title=QvEarly\tclass=QvClass"});
    fTool.writeRules(kRulePrefix + "[Late]\ntitle=QvLate\nsettitle=QvRenamedLate\n");
    WatchRun run(fTool, 2);
    EXPECT_EQ(run.firstPass(), processed("Late", "** Could not find window for this section"));

    run.signal(SIGSTOP);
    client->open("title=QvFirst\tclass=QvClass");
    ASSERT_EQ(client->send("rootnoise 30000"), "ok");
    const std::string late = client->open("title=QvLate\tclass=QvClass");
    run.signal(SIGCONT);
    EXPECT_EQ(run.next(2), processed("Late"));
    EXPECT_EQ(titleOf(late), "\"QvRenamedLate\"");
    EXPECT_EQ(run.stop().exitStatus, 0);
}

// A client that creates and destroys windows without pause: what the keeper
// holds stays bounded by the windows that exist, and a held title is still
// set back every time, never lost behind the flood (the test client gives
// each set-back 10 s: how fast it comes is the benchmark's to measure, on a
// machine that may be busy with other tests here).
TEST_P(X11WatchEndToEnd, AFloodOfWindowsNeitherGrowsTheKeeperNorDelaysItsSetBacks) {
    const auto client = startClient({"title=QvFloodHeld\tclass=QvClass"});
    const std::string window = client->window(0);
    fTool.writeRules(kRulePrefix + "[Held]\ntitle=QvFloodHeld\nsettitle=QvFloodKept\n");
    WatchRun run(fTool, 2);
    EXPECT_EQ(run.firstPass(), processed("Held"));
    const long before = run.peakResidentKiB();
    std::string answer;
    const std::string limit = kSanitized ? "2000" : "10000";
    {
        const TestClient churn(fDisplay, {"--churn"});
        // About 3 s of flood. Sanitized, the keeper is too slow for a bound
        // and no round's time counts, only the memory and the answer after.
        answer = client->send("react " + window + " QvFloodKept 12 200 300 " + limit, 150s);
    }
    EXPECT_TRUE(answer.starts_with("react ")) << answer;
    if (!kSanitized) {
        EXPECT_EQ(answer.find("timeout"), std::string::npos) << answer;
        EXPECT_LT(run.peakResidentKiB() - before, 32 * 1024) << "KiB before: " << before;
    }
    // Whatever it still had to take in, it answers again soon after (within
    // a minute, sanitized on a busy machine).
    bool answered = false;
    for (int round = 0; round < 6 && !answered; ++round) {
        answered = client->send("react " + window + " QvFloodKept 1 0 0 10000").find("timeout") == std::string::npos;
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(run.stop().exitStatus, 0);
}

// Standard output a pipe nobody reads, full within the first pass: a stop
// request still ends the keeper, with status 0.
TEST_P(X11WatchEndToEnd, AStopEndsTheRunWhileNobodyReadsItsOutput) {
    const auto client = startClient({"title=QvUnread\tclass=QvClass"});
    std::string rules = kRulePrefix;
    for (int i = 0; i < 3000; ++i) rules += "[Nowhere " + std::to_string(i) + "]\ntitle=QvNowhere\nsettitle=x\n";
    fTool.writeRules(rules);  // about 200 KB of lines, where a pipe holds 64 KB
    const auto tool = fTool.start({"/WATCH"});
    // Its lines fill the pipe (most of it: lines are not split across the
    // pipe's pages) only after it listens for stop signals; a slow start must
    // not make the signal come before that.
    const std::size_t nearlyFull = tool->outputPipeCapacity() * 3 / 4;
    for (int i = 0; i < 300 && tool->unreadOutputBytes() < nearlyFull && !tool->exitStatusIfEnded(); ++i) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_GE(tool->unreadOutputBytes(), nearlyFull);
    ASSERT_EQ(tool->exitStatusIfEnded(), std::nullopt);
    tool->signal(SIGTERM);
    std::optional<int> status;
    for (int i = 0; i < 300 && !status; ++i) {
        std::this_thread::sleep_for(100ms);
        status = tool->exitStatusIfEnded();
    }
    EXPECT_EQ(status, std::optional<int>(0));
}

// Stop signals without pause until the keeper has ended: one that comes while
// it ends must not end it by the signal.
TEST_P(X11WatchEndToEnd, StopSignalsThatKeepComingWhileItEndsLeaveStatusZero) {
    const auto client = startClient({"title=QvStorm\tclass=QvClass"});
    fTool.writeRules(kRulePrefix + "[Storm]\ntitle=QvNone\nsettitle=x\n");
    for (const int signal : {SIGTERM, SIGINT, SIGTERM, SIGINT}) {
        WatchRun run(fTool, 2);
        const testing::ChildResult end = run.stopWithoutPause(signal);
        EXPECT_EQ(end.exitStatus, 0) << signal;
        // Named by the first signal that asked.
        EXPECT_EQ(end.output, std::string("-- Stopped by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM (/STOP sends it)") +
                                  ": 0 titles given back\n");
    }
}

// An application that names its window by WM_NAME alone: the keeper's title
// goes there too, so the application's next title is seen, and %title% takes it.
TEST_P(X11WatchEndToEnd, AWindowNamedByWmNameAloneIsHeldThroughWmName) {
    const auto client = startClient({"wmname=QvLegacy\tclass=QvClass"});
    const std::string window = client->window(0);
    fTool.writeRules(kRulePrefix + "[Legacy]\nclass=QvClass\nsettitle=[P] %title%\n");
    WatchRun run(fTool, 2);
    EXPECT_EQ(run.firstPass(), processed("Legacy"));
    EXPECT_EQ(xpropValue(fDisplay, window, "WM_NAME"), "\"[P] QvLegacy\"");
    EXPECT_EQ(xpropValue(fDisplay, window, "_NET_WM_NAME"), "");

    ASSERT_EQ(client->send("wmname " + window + " QvLegacy 2"), "ok");
    EXPECT_EQ(run.next(2), processed("Legacy"));
    EXPECT_EQ(xpropValue(fDisplay, window, "WM_NAME"), "\"[P] QvLegacy 2\"");
    EXPECT_EQ(run.stop().exitStatus, 0);
}

TEST_P(X11WatchEndToEnd, AnAmbiguousWindowIsTakenOnceItIsUnambiguous) {
    const auto client = startClient({"title=QvTwin\tclass=QvClass", "title=QvTwin\tclass=QvClass"});
    const std::string twin = client->window(0);
    const std::string other = client->window(1);
    fTool.writeRules(kRulePrefix + "[Twin]\ntitle=QvTwin\nsettitle=QvSingled\n");
    WatchRun run(fTool, 2);
    EXPECT_EQ(run.firstPass(), processed("Twin", "** Could not find window for this section"));

    // A third identical window keeps them ambiguous: nothing is written.
    const std::string third = client->open("title=QvTwin\tclass=QvClass");
    EXPECT_EQ(run.linesWithin(500ms), std::vector<std::string>{});
    ASSERT_EQ(client->send("title " + third + " QvThird"), "ok");
    EXPECT_EQ(run.linesWithin(500ms), std::vector<std::string>{});
    EXPECT_EQ(titleOf(twin), "\"QvTwin\"");
    EXPECT_EQ(titleOf(other), "\"QvTwin\"");

    // The other twin changes its title: the first is alone with its key and taken.
    ASSERT_EQ(client->send("title " + other + " QvElse"), "ok");
    EXPECT_EQ(run.next(2), processed("Twin"));
    EXPECT_EQ(titleOf(twin), "\"QvSingled\"");
    EXPECT_EQ(titleOf(other), "\"QvElse\"");
    EXPECT_EQ(run.stop().exitStatus, 0);
}

TEST_P(X11WatchEndToEnd, AWindowThatFightsBackIsSetBackAtABoundedRateAndTheRunStillAnswers) {
    const auto client = startClient({"title=QvFighter\tclass=QvClass", "title=QvCalm\tclass=QvClass"});
    const std::string fighter = client->window(0);
    const std::string calm = client->window(1);
    fTool.writeRules(kRulePrefix + "[Fighter]\ntitle=QvFighter\nsettitle=QvTamed\n[Calm]\ntitle=QvCalm\nsettitle=QvKept\n");
    WatchRun run(fTool, 4);
    EXPECT_EQ(run.firstPass(), (std::vector<std::string>{"Processing Fighter", "-- Success", "Processing Calm",
                                                          "-- Success"}));

    // From now on the application answers every title with its own, at once.
    ASSERT_EQ(client->send("fight " + fighter + " QvFighter"), "ok");
    const std::vector<std::string> during = run.linesWithin(2000ms);
    const long resets = std::stol(client->send("fights " + fighter));
    // About five a second after a burst of three: never a busy loop, never given up.
    EXPECT_GE(resets, 5);
    EXPECT_LE(resets, 18);
    EXPECT_LE(during.size(), 2u * 18u);
    // The output does not keep pace: the rest is counted until the minute is over.
    EXPECT_EQ(std::count(during.begin(), during.end(), "Processing Fighter"), 3);

    // Meanwhile another held window is still set back.
    ASSERT_EQ(client->send("title " + calm + " QvCalm again"), "ok");
    bool calmSetBack = false;
    for (int line = 0; line < 60 && !calmSetBack; ++line) {
        calmSetBack = run.next(1) == std::vector<std::string>{"Processing Calm"};
    }
    EXPECT_TRUE(calmSetBack);
    EXPECT_EQ(titleOf(calm), "\"QvKept\"");
    const testing::ChildResult end = run.stop(SIGINT);
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_TRUE(end.output.empty() || end.output.back() == '\n') << end.output;
}

TEST_P(X11WatchEndToEnd, ARuleFileSavedThroughARenameAppliesItsNewRules) {
    const auto client = startClient({"title=QvOne\tclass=QvClass", "title=QvTwo\tclass=QvClass"});
    const std::string one = client->window(0);
    const std::string two = client->window(1);
    fTool.writeRules(kRulePrefix + "[One]\ntitle=QvOne\nsettitle=QvFirst\n");
    WatchRun run(fTool, 2);
    EXPECT_EQ(run.firstPass(), processed("One"));

    // As editors save: a new file, renamed over the old one.
    const auto saved = fTool.directory() / "quelvane.ini.new";
    {
        std::ofstream file(saved);
        file << kRulePrefix << "[Two]\ntitle=QvTwo\nsettitle=QvSecond\n[Gone]\ntitle=QvNothing\nsettitle=x\n";
    }
    std::filesystem::rename(saved, fTool.directory() / "quelvane.ini");
    EXPECT_EQ(run.next(5), (std::vector<std::string>{"-- Read the saved rule file: 2 rules added, 1 removed",
                                                      "Processing Two", "-- Success", "Processing Gone",
                                                      "** Could not find window for this section"}));
    EXPECT_EQ(titleOf(two), "\"QvSecond\"");

    // The old rule holds nothing any more.
    ASSERT_EQ(client->send("title " + one + " QvOne again"), "ok");
    EXPECT_EQ(run.linesWithin(500ms), std::vector<std::string>{});
    EXPECT_EQ(titleOf(one), "\"QvOne again\"");
    ASSERT_EQ(client->send("title " + two + " QvTwo"), "ok");
    EXPECT_EQ(run.next(2), processed("Two"));
    EXPECT_EQ(run.stop().exitStatus, 0);
}

TEST_P(X11WatchEndToEnd, AStopSignalEndsTheRunWithStatusZeroAndEveryLineWritten) {
    const auto client = startClient({"title=QvStop\tclass=QvClass"});
    fTool.writeRules(kRulePrefix + "[Stop]\ntitle=QvStop\nsettitle=QvStopped\n");
    for (const int signal : {SIGINT, SIGTERM}) {
        ASSERT_EQ(client->send("title " + client->window(0) + " QvStop"), "ok");
        WatchRun run(fTool, 2);
        EXPECT_EQ(run.firstPass(), processed("Stop")) << signal;
        // A change and the signal at once: the set-back's lines come whole before the end.
        ASSERT_EQ(client->send("title " + client->window(0) + " QvStop now"), "ok");
        const testing::ChildResult end = run.stop(signal);
        EXPECT_EQ(end.exitStatus, 0) << signal;
        std::vector<std::string> written = testing::splitLines(end.output);
        ASSERT_FALSE(written.empty()) << signal;
        EXPECT_TRUE(written.back().starts_with("-- Stopped by SIG")) << end.output;
        written.pop_back();
        EXPECT_TRUE(written.empty() ||
                    written == (std::vector<std::string>{"Processing Stop",
                                                         "-- Success - [x11_test_client] 'QvStop now' -> 'QvStopped'"}))
            << end.output;
    }
}

// Titles are read 255 characters long at most: a longer title the keeper
// wrote reads back cut, and that is no title of the application's.
TEST_P(X11WatchEndToEnd, ALongTitleIsSetOnceAfterEachChangeOfTheApplicationAndNeverCompounds) {
    const std::string appTitle = "QvLong" + std::string(244, 'a');
    const std::string nextAppTitle = "QvLong" + std::string(244, 'b');
    struct Case {
        std::string settitle, expected;
    };
    const std::vector<Case> cases = {{std::string(300, 'N'), std::string(300, 'N')},
                                     {"[PROD] %title%", "[PROD] " + nextAppTitle}};
    for (const Case& each : cases) {
        const auto client = startClient({"title=" + appTitle + "\tclass=QvLongClass"});
        const std::string window = client->window(0);
        fTool.writeRules(kRulePrefix + "[Long]\nclass=QvLongClass\nsettitle=" + each.settitle + "\n");
        WatchRun run(fTool, 2);
        EXPECT_EQ(run.firstPass(), processed("Long"));
        EXPECT_EQ(run.linesWithin(1500ms), std::vector<std::string>{}) << "its own title read back is no change";
        ASSERT_EQ(client->send("title " + window + " " + nextAppTitle), "ok");
        EXPECT_EQ(run.next(2), processed("Long"));
        EXPECT_EQ(run.linesWithin(1500ms), std::vector<std::string>{});
        EXPECT_EQ(titleOf(window), "\"" + each.expected + "\"");
        EXPECT_EQ(run.stop().exitStatus, 0);
    }
}

// A title longer than a read holds is read again whole for %title%.
TEST_P(X11WatchEndToEnd, ThePlaceholderTakesTheWholeTitleNeverACutOne) {
    const std::string appTitle = "QvWhole" + std::string(290, 'a') + "END";
    const auto client = startClient({"title=" + appTitle + "\tclass=QvWholeClass", "wmname=" + appTitle + "\tclass=QvWholeLegacy"});
    fTool.writeRules(kRulePrefix + "[Whole]\nclass=QvWholeClass\nsettitle=[PROD] %title%\n"
                                   "[Legacy]\nclass=QvWholeLegacy\nsettitle=%title%!\n");
    WatchRun run(fTool, 4);
    EXPECT_EQ(run.firstPass(), (std::vector<std::string>{"Processing Whole", "-- Success", "Processing Legacy", "-- Success"}));
    EXPECT_EQ(titleOf(client->window(0)), "\"[PROD] " + appTitle + "\"");
    // A window named by WM_NAME alone keeps being named there only.
    EXPECT_EQ(xpropValue(fDisplay, client->window(1), "WM_NAME"), "\"" + appTitle + "!\"");
    EXPECT_EQ(run.linesWithin(1000ms), std::vector<std::string>{});
    EXPECT_EQ(run.stop().exitStatus, 0);
}

// A window manager reparents, maps and unmaps: a window the keeper holds or
// has just renamed is never taken again as new, and %title% comes from the
// application's own title.
TEST_P(X11WatchEndToEnd, NewAndReshownWindowsGetThePlaceholderOnce) {
    const auto client = startClient({"title=QvBystander\tclass=QvClass"});
    fTool.writeRules(kRulePrefix + "[P]\nclass=QvLogo\nsettitle=[PROD] %title%\n");
    WatchRun run(fTool, 2);
    EXPECT_EQ(run.firstPass(), processed("P", "** Could not find window for this section"));
    const std::string logo = client->open("title=Logo\tclass=QvLogo");
    EXPECT_EQ(run.next(2), processed("P"));
    EXPECT_EQ(run.linesWithin(1000ms), std::vector<std::string>{});
    EXPECT_EQ(titleOf(logo), "\"[PROD] Logo\"");
    for (int shown = 0; shown < 4; ++shown) {
        ASSERT_EQ(client->send("unmap " + logo), "ok");
        ASSERT_EQ(client->send("map " + logo), "ok");
        run.linesWithin(500ms);
        EXPECT_EQ(titleOf(logo), "\"[PROD] Logo\"") << "shown again " << shown + 1 << " times";
    }
    // Its application's next title is still the one that counts.
    ASSERT_EQ(client->send("title " + logo + " Logo 2"), "ok");
    run.linesWithin(1000ms);
    EXPECT_EQ(titleOf(logo), "\"[PROD] Logo 2\"");
    EXPECT_EQ(run.stop().exitStatus, 0);
}

// A held window whose class changes is another window now: it is let go.
TEST_P(X11WatchEndToEnd, AHeldWindowWhoseClassChangesIsLetGo) {
    const auto client = startClient({"title=QvIdentity\tclass=QvClass"});
    const std::string window = client->window(0);
    fTool.writeRules(kRulePrefix + "[Held]\nclass=QvClass\ntitle=QvIdentity\nsettitle=QvHeldIdentity\n");
    WatchRun run(fTool, 2);
    EXPECT_EQ(run.firstPass(), processed("Held"));
    ASSERT_EQ(client->send("class " + window + " QvStranger"), "ok");
    ASSERT_EQ(client->send("title " + window + " QvRenamedStranger"), "ok");
    EXPECT_EQ(run.linesWithin(1000ms), std::vector<std::string>{});
    EXPECT_EQ(titleOf(window), "\"QvRenamedStranger\"");
    EXPECT_EQ(run.stop().exitStatus, 0);
}

// The README's own order: the keeper runs before ~/.config/quelvane exists;
// the rule file is copied in later, in pieces, and read once it is whole.
TEST_P(X11WatchEndToEnd, ARuleFileMadeLaterInTheUsersConfigurationDirectoryIsReadOnceWritten) {
    const auto client = startClient({"title=QvConfig\tclass=QvClass"});
    const std::string window = client->window(0);
    const testing::TempDirectory configuration;  // no quelvane directory in it yet
    const testing::ScopedEnvironment xdg("XDG_CONFIG_HOME", configuration.path().string());
    WatchRun run(fTool, 1);
    EXPECT_EQ(run.firstPass(),
              std::vector<std::string>{"** No configuration file (quelvane.ini) found in application directory"});

    std::filesystem::create_directories(configuration.path() / "quelvane");
    {
        std::ofstream file(configuration.path() / "quelvane" / "quelvane.ini");
        for (const std::string& piece : {kRulePrefix + "[Config]\n", std::string("title=QvConfig\n"),
                                        std::string("settitle=QvFromConfig\n")}) {
            file << piece << std::flush;
            std::this_thread::sleep_for(100ms);
        }
    }
    EXPECT_EQ(run.next(1), std::vector<std::string>{"-- Read the saved rule file: 1 rule added"});
    EXPECT_EQ(run.next(2), processed("Config"));
    EXPECT_EQ(titleOf(window), "\"QvFromConfig\"");

    // A rule file beside the executable takes over, as for a new run.
    fTool.writeRules(kRulePrefix + "[Beside]\ntitle=QvConfig\nsettitle=QvBeside\n");
    EXPECT_EQ(run.next(1), std::vector<std::string>{"-- Read the saved rule file: 1 rule added, 1 removed"});
    EXPECT_EQ(run.next(2), processed("Beside"));
    EXPECT_EQ(titleOf(window), "\"QvBeside\"");
    EXPECT_EQ(run.stop().exitStatus, 0);
}

// Three clients with one title under a rule of every window: each is held
// with its number, and a client that opens after one closed takes the
// number it freed, the others keeping theirs.
TEST_P(X11WatchEndToEnd, ARuleOfEveryWindowHoldsEachTwinAndGivesANewcomerTheLowestFreeNumber) {
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 3; ++i) clients.push_back(startClient({"title=QvTwin\tclass=QvTwinClass"}));
    // The order of the first pass: process id (one window per process).
    std::sort(clients.begin(), clients.end(), [this](const auto& aClient, const auto& anOther) {
        return std::stol(xpropValue(fDisplay, aClient->window(0), "_NET_WM_PID")) <
               std::stol(xpropValue(fDisplay, anOther->window(0), "_NET_WM_PID"));
    });
    fTool.writeRules(kRulePrefix + "[Twins]\ntitle=QvTwin\nwindows=all\nsettitle=QvTwin %n%\n");
    WatchRun run(fTool, 4);
    EXPECT_EQ(run.firstPass(), (std::vector<std::string>{"Processing Twins", "-- Success", "-- Success", "-- Success"}));
    for (std::size_t i = 0; i < clients.size(); ++i) {
        EXPECT_EQ(titleOf(clients[i]->window(0)), "\"QvTwin " + std::to_string(i + 1) + "\"");
    }

    // Each is held: its application's title is set back to its own number.
    ASSERT_EQ(clients[2]->send("title " + clients[2]->window(0) + " QvTwin"), "ok");
    EXPECT_EQ(run.next(2), processed("Twins"));
    EXPECT_EQ(titleOf(clients[2]->window(0)), "\"QvTwin 3\"");

    clients[1]->destroy(clients[1]->window(0));
    EXPECT_EQ(run.linesWithin(500ms), std::vector<std::string>{});
    const auto newcomer = startClient({"title=QvTwin\tclass=QvTwinClass"});
    EXPECT_EQ(run.next(2), processed("Twins"));
    EXPECT_EQ(titleOf(newcomer->window(0)), "\"QvTwin 2\"");
    EXPECT_EQ(titleOf(clients[0]->window(0)), "\"QvTwin 1\"");
    EXPECT_EQ(titleOf(clients[2]->window(0)), "\"QvTwin 3\"");
    EXPECT_EQ(run.linesWithin(500ms), std::vector<std::string>{}) << "nobody renamed twice";
    EXPECT_EQ(run.stop().exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, X11WatchEndToEnd, ::testing::Values(Manager::none, Manager::openbox),
                         [](const ::testing::TestParamInfo<Manager>& anInfo) { return managerName(anInfo.param); });

TEST(X11WatchEndToEndServer, TheDisplayGoingAwayEndsTheRunWithItsLineAndStatusOne) {
    XvfbServer server;
    const TestClient client(server.display(), {"title=QvLost\tclass=QvClass"});
    const ToolCopy tool(server.display());
    tool.writeRules(kRulePrefix + "[Lost]\ntitle=QvLost\nsettitle=QvFound\n");
    WatchRun run(tool, 2);
    EXPECT_EQ(run.firstPass(), processed("Lost"));
    server.stop();
    const testing::ChildResult end = run.stop(0);  // signal 0: only waits
    EXPECT_EQ(end.exitStatus, 1);
    EXPECT_TRUE(end.output.starts_with("** Lost the X display: ")) << end.output;
}

}  // namespace
}  // namespace quelvane::x11test::x11_watch_end_to_end_test
