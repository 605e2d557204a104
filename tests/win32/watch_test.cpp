// Win32Desktop::watch against the real desktop: windows of another process
// (the helper) that appear, change and move, the rule file's directory, a
// console Ctrl+C, and a deadline with nothing happening.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "platform/desktop_watch.h"
#include "platform/win32/win32_desktop.h"
#include "tests/support/temp_directory.h"
#include "tests/win32/window_helper.h"

namespace quelvane::win32test::watch_test {
namespace {

using namespace std::chrono_literals;
using platform::WindowChange;
using Clock = platform::DesktopWatch::Clock;

// Adds up the reports of several waits. Window events keep their order of arrival, with repeats
// across waits, and a flag once raised stays raised, so a test can ask about everything heard
// since listening began.
struct Heard {
    std::vector<platform::WindowEvent> windows;
    bool ruleFileTouched = false;
    bool stopRequested = false;

    // Compares whole events, handle and kind together, so an appeared event of the same window
    // does not count as retitled.
    int count(HWND aWindow, WindowChange aChange) const {
        const platform::WindowEvent wanted{reinterpret_cast<platform::WindowHandle>(aWindow), aChange};
        return static_cast<int>(std::count(windows.begin(), windows.end(), wanted));
    }
    bool has(HWND aWindow, WindowChange aChange) const { return count(aWindow, aChange) > 0; }
    // Ignores the kind of change. This suits checks that a window was not reported at all, and
    // waits that must end on whichever kind comes first.
    bool hasAny(HWND aWindow) const {
        return std::any_of(windows.begin(), windows.end(), [aWindow](const platform::WindowEvent& anEvent) {
            return anEvent.handle == reinterpret_cast<platform::WindowHandle>(aWindow);
        });
    }
};

// Waits on aWatch, gathering its reports, until aDone says enough or aTimeout passes.
Heard listenUntil(platform::DesktopWatch& aWatch, const std::function<bool(const Heard&)>& aDone,
                  std::chrono::milliseconds aTimeout = 10s) {
    Heard heard;
    const auto deadline = Clock::now() + aTimeout;
    // The deadline is fixed once, so a stream of unrelated events cannot prolong the listening. On
    // timeout the loop simply ends and returns what was gathered, which is why callers still
    // assert on the result.
    while (!aDone(heard) && Clock::now() < deadline) {
        const platform::WatchReport report = aWatch.wait(deadline);
        heard.windows.insert(heard.windows.end(), report.windows().begin(), report.windows().end());
        heard.ruleFileTouched |= report.ruleFileTouched;
        heard.stopRequested |= report.stopRequested;
    }
    return heard;
}

class Win32Watch : public ::testing::Test {
protected:
    // One helper for the suite: every Wine process start costs seconds.
    static void SetUpTestSuite() { sHelper = std::make_unique<WindowHelper>(); }
    static void TearDownTestSuite() { sHelper.reset(); }

    WindowHelper& helper() { return *sHelper; }
    // Only names the path. The fixture does not create the file, so a test that needs it there
    // writes it itself.
    std::filesystem::path ruleFile() const { return directory.path() / "quelvane.ini"; }

    static inline std::unique_ptr<WindowHelper> sHelper;
    testing::TempDirectory directory;
    // A fresh desktop and directory are built for each test. The watch is a local of the test
    // body, so it is destroyed before either of them.
    platform::win32::Win32Desktop desktop;
};

TEST_F(Win32Watch, ReportsTitleChangesOfTopLevelWindowsOnly) {
    const HWND frame = helper().open("titled", "QvWatch.Frame", L"before");
    const HWND child = helper().openChild("titled-child", "titled", L"child before");
    const auto watch = desktop.watch({ruleFile()});

    // The child is retitled first on purpose. The frame's event then marks the point by which a
    // report about the child would have been heard, so its absence means something without waiting
    // out a timeout.
    helper().setTitle("titled-child", L"child after");
    helper().setTitle("titled", L"after");
    const Heard heard = listenUntil(*watch, [&](const Heard& aHeard) { return aHeard.has(frame, WindowChange::retitled); });

    EXPECT_TRUE(heard.has(frame, WindowChange::retitled));
    EXPECT_FALSE(heard.hasAny(child)) << "a child window's title is no top-level window's";
    const auto facts = desktop.windowFacts(reinterpret_cast<platform::WindowHandle>(frame));
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->title, u"after");
}

TEST_F(Win32Watch, FoldsRepeatedChangesOfOneWindowHeardInOneWait) {
    const HWND frame = helper().open("busy", "QvWatch.Frame", L"0");
    const auto watch = desktop.watch({ruleFile()});
    // Each change is queued to this thread before the helper answers, so the
    // first wait finds all five.
    for (const wchar_t* title : {L"1", L"2", L"3", L"4", L"5"}) helper().setTitle("busy", title);

    // One direct wait rather than listenUntil, which joins several reports: folding is promised
    // within a single report. Five titles set, "1" to "5", must give a count of 1.
    const platform::WatchReport report = watch->wait(Clock::now() + 10s);
    Heard heard;
    heard.windows = report.windows();
    EXPECT_EQ(heard.count(frame, WindowChange::retitled), 1);
}

TEST_F(Win32Watch, ReportsNewWindowsAndWindowsThatBecomeOrStopBeingChildren) {
    const HWND anchor = helper().open("anchor", "QvWatch.Frame", L"anchor");
    const auto watch = desktop.watch({ruleFile()});

    const HWND fresh = helper().open("fresh", "QvWatch.Frame", L"fresh");
    const HWND freshChild = helper().openChild("fresh-child", "fresh", L"fresh child");
    helper().setTitle("anchor", L"anchor 2");  // heard after the child's creation, if that were reported
    Heard heard = listenUntil(*watch, [&](const Heard& aHeard) { return aHeard.has(anchor, WindowChange::retitled); });
    EXPECT_TRUE(heard.has(fresh, WindowChange::appeared));
    EXPECT_FALSE(heard.hasAny(freshChild));

    helper().reparent("fresh", "anchor");
    // Stops at any event of this window, so a wrong kind fails the checks below at once instead of
    // running into the timeout. The assignment drops the earlier events, so the first appeared
    // event cannot disturb these checks.
    heard = listenUntil(*watch, [&](const Heard& aHeard) { return aHeard.hasAny(fresh); });
    EXPECT_TRUE(heard.has(fresh, WindowChange::closed)) << "a window that became a child has left the top level";
    EXPECT_FALSE(heard.has(fresh, WindowChange::appeared));
    // Known at the top level before, it is a child's title now.
    helper().setTitle("fresh", L"fresh as a child");
    // The anchor again serves as the end mark: once its new title is heard, an event for the
    // earlier change to the child would have been heard too.
    helper().setTitle("anchor", L"anchor 3");
    heard = listenUntil(*watch, [&](const Heard& aHeard) { return aHeard.has(anchor, WindowChange::retitled); });
    EXPECT_FALSE(heard.hasAny(fresh));

    // An empty parent name puts the window back at the top level, which the watch must report as
    // appeared, though the window itself is not new.
    helper().reparent("fresh", "");
    heard = listenUntil(*watch, [&](const Heard& aHeard) { return aHeard.hasAny(fresh); });
    EXPECT_TRUE(heard.has(fresh, WindowChange::appeared));
    EXPECT_FALSE(heard.has(fresh, WindowChange::closed));
}

TEST_F(Win32Watch, ReportsChangesToTheRuleFilesDirectoryOnly) {
    testing::TempDirectory elsewhere;
    // Both files are written before the watch starts, so that their creation does not count as a
    // change in the quiet wait below.
    directory.write("quelvane.ini", "[old]\r\n");
    directory.write("quelvane.ini.new", "[new]\r\n");
    const auto watch = desktop.watch({ruleFile()});
    EXPECT_THROW(desktop.watch({ruleFile()}), std::logic_error) << "one watch per thread";

    elsewhere.write("quelvane.ini", "[elsewhere]\r\n");
    const auto started = Clock::now();
    const platform::WatchReport quiet = watch->wait(started + 300ms);
    const auto waited = Clock::now() - started;
    EXPECT_FALSE(quiet.ruleFileTouched) << "a file in another directory";
    EXPECT_GE(waited, 300ms);

    // As editors save: a new file renamed over the old one.
    ASSERT_TRUE(MoveFileExW((directory.path() / "quelvane.ini.new").c_str(), ruleFile().c_str(),
                            MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(listenUntil(*watch, [](const Heard& aHeard) { return aHeard.ruleFileTouched; }).ruleFileTouched);

    // Once the directory is quiet, so is the watch: each change is heard once.
    bool settled = false;
    // One save may raise more than one notification, so up to ten waits of 300 ms are allowed,
    // about 3 s in all. The loop ends at the first wait that hears nothing of the directory.
    // Without this draining, a leftover notification could pass for the rewrite below.
    for (int i = 0; i < 10 && !settled; ++i) settled = !watch->wait(Clock::now() + 300ms).ruleFileTouched;
    EXPECT_TRUE(settled);

    // Heard again after the first: the notification is re-armed.
    directory.write("quelvane.ini", "[rewritten in place]\r\n");
    EXPECT_TRUE(listenUntil(*watch, [](const Heard& aHeard) { return aHeard.ruleFileTouched; }).ruleFileTouched);
}

TEST_F(Win32Watch, ADeadlineWithNothingHappeningEndsTheWaitEmpty) {
    const auto watch = desktop.watch({ruleFile()});
    const auto started = Clock::now();
    const platform::WatchReport report = watch->wait(started + 400ms);
    const auto waited = Clock::now() - started;
    EXPECT_TRUE(report.windows().empty());
    EXPECT_FALSE(report.ruleFileTouched);
    EXPECT_FALSE(report.stopRequested);
    EXPECT_GE(waited, 400ms);
    // The upper bound is loose to allow for a slow machine, yet still catches a wait that
    // overshoots its 400 ms deadline by seconds.
    EXPECT_LT(waited, 3s);

    const auto again = Clock::now();
    const platform::WatchReport past = watch->wait(again - 1s);
    EXPECT_TRUE(past.windows().empty() && !past.ruleFileTouched && !past.stopRequested);
    EXPECT_LT(Clock::now() - again, 1s) << "a deadline already passed does not block";
}

TEST_F(Win32Watch, CtrlCEndsTheWaitWithAStopRequestAndTheProcessLives) {
    // A helper of its own, not the suite's: the stop request stays with the process that received
    // it and would end later waits there.
    WindowHelper watcher;
    watcher.watch(ruleFile().wstring());
    watcher.startWait(30s);
    Sleep(300);  // let it block first
    const auto signalled = Clock::now();
    ASSERT_EQ(sendUnixSignal(watcher.token(), "INT"), 1);
    // The helper's wait would last 30 s by itself, so a report within 10 s shows that the signal
    // ended it.
    const std::string report = watcher.waitReport(10s);
    EXPECT_TRUE(report.starts_with("stop=1")) << report;
    EXPECT_LT(Clock::now() - signalled, 5s);

    // The request stays: a later wait reports it at once.
    watcher.startWait(10s);
    // The second wait has a 10 s deadline but its report must come within 5 s, so it cannot be the
    // deadline that ended it.
    EXPECT_TRUE(watcher.waitReport(5s).starts_with("stop=1"));
}

}  // namespace
}  // namespace quelvane::win32test::watch_test
