// quelvane.exe /WATCH against real windows of the helper process, under Wine:
// titles read back with GetWindowTextW, lines read as they are written, the
// run ended by a SIGINT (Wine's CTRL_C_EVENT).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "tests/support/output_lines.h"
#include "tests/win32/test_windows.h"
#include "tests/win32/window_helper.h"

namespace quelvane::win32test::watch_end_to_end_test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSuccess = "-- Success";
constexpr const char* kNotFound = "** Could not find window for this section";

class WatchEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sHelper = std::make_unique<WindowHelper>(); }
    static void TearDownTestSuite() { sHelper.reset(); }

    void TearDown() override {
        if (fQuelvane) stopWithExitCodeZero();
    }

    WindowHelper& helper() { return *sHelper; }

    // Window classes carry this run's token: another test run's windows on
    // the same desktop must not match.
    std::string windowClass(const std::string& aName) const { return "QvW" + t + "." + aName; }

    // The rule file, lines ended by CR LF; _default picks this run's helper.
    void writeRules(const std::string& aName, const std::string& someSections) const {
        std::ofstream(tool.directory() / aName, std::ios::binary)
            << "[_default]\r\nexe=" << toAnsi(ownExeName()) << "\r\n" << someSections;
    }

    // As editors save: a new file renamed over the old one. The keeper reads
    // the rule file for a moment whenever its directory changes (writing the
    // new file changes it), and a file open anywhere cannot be replaced, so
    // the rename is tried again for a while, as an editor's save is.
    bool replaceRules(const std::string& aNewName) const {
        const auto from = tool.directory() / aNewName;
        const auto to = tool.directory() / "quelvane.ini";
        for (int attempt = 0; attempt < 40; ++attempt) {
            if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
            const DWORD error = GetLastError();
            if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    void startWatching() {
        fQuelvane = std::make_unique<RunningProcess>(tool.executable(), std::vector<std::wstring>{L"/WATCH"},
                                                     tool.directory());
        EXPECT_EQ(nextLine(), "Quelvane - Version 1.0 - retitles desktop windows by the rules in quelvane.ini");
        EXPECT_EQ(nextLine(), "Finding windows...");
    }

    // The next line as its outcome: a success without the window it names (see outcomeOf).
    std::string nextLine(std::chrono::milliseconds aTimeout = 15s) { return testing::outcomeOf(nextWholeLine(aTimeout)); }
    std::string nextWholeLine(std::chrono::milliseconds aTimeout = 15s) {
        return fQuelvane->readLine(aTimeout).value_or("<no line>");
    }

    // The section's lines: "Processing NAME", then anOutcome.
    void expectSection(const std::string& aSection, const std::string& anOutcome) {
        EXPECT_EQ(nextLine(), "Processing " + aSection);
        EXPECT_EQ(nextLine(), anOutcome) << "for " << aSection;
    }

    void expectNoLineWithin(std::chrono::milliseconds aTimeout) {
        const std::optional<std::string> line = fQuelvane->readLine(aTimeout);
        EXPECT_FALSE(line.has_value()) << *line;
    }

    // Ctrl+C as Wine gives it: a SIGINT to quelvane's process.
    void stopWithExitCodeZero() {
        const std::wstring commandLinePart = L"\\" + tool.directory().filename().wstring() + L"\\quelvane.exe";
        ASSERT_EQ(sendUnixSignal(commandLinePart, "INT"), 1);
        EXPECT_EQ(fQuelvane->waitForExit(15s), std::optional<DWORD>(0));
        // No section is left half written: every "Processing" has its outcome.
        std::string last = "-- Success";
        while (const std::optional<std::string> line = fQuelvane->readLine(5s)) last = *line;
        EXPECT_FALSE(last.starts_with("Processing ")) << last;
        // The last line says what stopped it.
        EXPECT_TRUE(last.starts_with("-- Stopped by Ctrl+C, Ctrl+Break or the console closing: ")) << last;
        EXPECT_FALSE(fQuelvane->outputEndedMidLine());
        fQuelvane.reset();
    }

    static std::wstring title(HWND aWindow) {
        wchar_t buffer[512];
        const int length = GetWindowTextW(aWindow, buffer, 512);
        return std::wstring(buffer, static_cast<std::size_t>(std::max(length, 0)));
    }

    // aWindow's title is aTitle within aBound.
    static bool titleBecomes(HWND aWindow, const std::wstring& aTitle, std::chrono::milliseconds aBound) {
        const auto end = std::chrono::steady_clock::now() + aBound;
        while (title(aWindow) != aTitle) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    static inline std::unique_ptr<WindowHelper> sHelper;
    const std::string t = std::to_string(GetCurrentProcessId());
    const std::wstring w = std::to_wstring(GetCurrentProcessId());
    const ToolCopy tool{toolUnderTest()};
    std::unique_ptr<RunningProcess> fQuelvane;
};

TEST_F(WatchEndToEnd, HoldsTitlesTakesWindowsThatComeLaterAndFollowsARuleToAnotherWindow) {
    const HWND held = helper().open("held", windowClass("Held"), L"QvW" + w + L" held by the app");
    const HWND firstMover = helper().open("mover1", windowClass("Mover"), L"QvW" + w + L" mover");
    const HWND twinA = helper().open("twinA", windowClass("Twin"), L"QvW" + w + L" twin");
    const HWND twinB = helper().open("twinB", windowClass("Twin"), L"QvW" + w + L" twin");
    writeRules("quelvane.ini", "[Held]\r\nclass=" + windowClass("Held") + "\r\nsettitle=QvW" + t + " held\r\n" +
                                   "[Later]\r\nclass=" + windowClass("Later") + "\r\nsettitle=QvW" + t + " later\r\n" +
                                   "[Mover]\r\nclass=" + windowClass("Mover") + "\r\nsettitle=QvW" + t + " moved\r\n" +
                                   "[Twin]\r\nclass=" + windowClass("Twin") + "\r\ntitle=QvW" + t + " twin\r\nsettitle=QvW" + t +
                                   " one twin\r\n");
    startWatching();
    expectSection("Held", kSuccess);
    expectSection("Later", kNotFound);
    expectSection("Mover", kSuccess);
    expectSection("Twin", kNotFound);  // two windows share a key: neither is catalogued
    EXPECT_EQ(title(held), L"QvW" + w + L" held");

    // The application sets its own title: set back at once.
    helper().setTitle("held", L"QvW" + w + L" held by the app again");
    EXPECT_EQ(nextWholeLine(), "Processing Held");
    // The line names the window: its executable (this test program), and the change.
    const std::string setBack = nextWholeLine();
    EXPECT_TRUE(setBack.starts_with("-- Success - [") &&
                setBack.ends_with(".exe] 'QvW" + t + " held by the app again' -> 'QvW" + t + " held'"))
        << setBack;
    EXPECT_EQ(title(held), L"QvW" + w + L" held");

    // A matching window opens later.
    const HWND later = helper().open("later", windowClass("Later"), L"QvW" + w + L" late");
    expectSection("Later", kSuccess);
    EXPECT_EQ(title(later), L"QvW" + w + L" later");

    // The held window closes (Wine says nothing of it) and another match opens.
    helper().close("mover1");
    const HWND secondMover = helper().open("mover2", windowClass("Mover"), L"QvW" + w + L" mover");
    expectSection("Mover", kSuccess);
    EXPECT_EQ(title(secondMover), L"QvW" + w + L" moved");
    EXPECT_FALSE(IsWindow(firstMover));

    // The twin that made the other ambiguous takes another title: the other
    // is alone with its key, and the rule takes it.
    helper().setTitle("twinB", L"QvW" + w + L" no longer a twin");
    expectSection("Twin", kSuccess);
    EXPECT_EQ(title(twinA), L"QvW" + w + L" one twin");
    EXPECT_EQ(title(twinB), L"QvW" + w + L" no longer a twin");

    // Ambiguous again: a window with the held twin's new key comes. A held
    // window stays held; nothing is written.
    helper().open("twinC", windowClass("Twin"), L"QvW" + w + L" one twin");
    expectNoLineWithin(1s);
    helper().setTitle("twinA", L"QvW" + w + L" twin");
    expectSection("Twin", kSuccess);
    EXPECT_EQ(title(twinA), L"QvW" + w + L" one twin");
}

// Titles are read 255 units long at most: a longer title the keeper wrote
// reads back cut, which is no change by the application.
TEST_F(WatchEndToEnd, ALongTitleIsSetOnceAfterEachChangeOfTheApplicationAndNeverCompounds) {
    const std::wstring appTitle = L"QvW" + w + L" " + std::wstring(240, L'a');
    const std::wstring nextAppTitle = L"QvW" + w + L" " + std::wstring(240, L'b');
    const HWND longTitled = helper().open("long", windowClass("Long"), appTitle);
    const HWND longPrefixed = helper().open("prefixed", windowClass("Prefixed"), appTitle);
    // Longer than a read holds: %title% stands for all of it, never the cut part.
    const std::wstring wholeTitle = L"QvW" + w + L" " + std::wstring(290, L'c') + L"END";
    const HWND whole = helper().open("whole", windowClass("Whole"), wholeTitle);
    writeRules("quelvane.ini", "[Long]\r\nclass=" + windowClass("Long") + "\r\nsettitle=" + std::string(300, 'N') +
                                   "\r\n[Prefixed]\r\nclass=" + windowClass("Prefixed") +
                                   "\r\nsettitle=[PROD] %title%\r\n[Whole]\r\nclass=" + windowClass("Whole") +
                                   "\r\nsettitle=%title%!\r\n");
    startWatching();
    expectSection("Long", kSuccess);
    expectSection("Prefixed", kSuccess);
    expectSection("Whole", kSuccess);
    EXPECT_EQ(title(whole), wholeTitle + L"!");
    expectNoLineWithin(1500ms);
    helper().setTitle("long", nextAppTitle);
    expectSection("Long", kSuccess);
    helper().setTitle("prefixed", nextAppTitle);
    expectSection("Prefixed", kSuccess);
    expectNoLineWithin(1500ms);
    EXPECT_EQ(title(longTitled), std::wstring(300, L'N'));
    EXPECT_EQ(title(longPrefixed), L"[PROD] " + nextAppTitle);
}

TEST_F(WatchEndToEnd, AWindowThatFightsBackIsSetBackAtABoundedRateWhileTheRunStaysResponsive) {
    const HWND fighter = helper().open("fighter", windowClass("Fighter"), L"QvW" + w + L" fighter");
    const HWND calm = helper().open("calm", windowClass("Calm"), L"QvW" + w + L" calm");
    writeRules("quelvane.ini", "[Fighter]\r\nclass=" + windowClass("Fighter") + "\r\nsettitle=QvW" + t + " tamed\r\n" +
                                   "[Calm]\r\nclass=" + windowClass("Calm") + "\r\nsettitle=QvW" + t + " calmed\r\n");
    startWatching();
    expectSection("Fighter", kSuccess);
    expectSection("Calm", kSuccess);
    const int setsBefore = helper().titlesSetFromOutside("fighter");

    // From now on the application answers every new title with its own.
    helper().fightWith("fighter", L"QvW" + w + L" mine");
    const int setsAtFight = helper().titlesSetFromOutside("fighter");
    helper().setTitle("fighter", L"QvW" + w + L" mine");
    const auto started = std::chrono::steady_clock::now();
    int written = 0;
    while (std::chrono::steady_clock::now() - started < 2s) {
        const std::optional<std::string> line = fQuelvane->readLine(100ms);
        if (line == "Processing Fighter") ++written;
    }
    const int setBacks = helper().titlesSetFromOutside("fighter") - setsAtFight;
    // A burst of 3, then 5 a second; a little slack for the clock.
    EXPECT_GE(setBacks, 5) << "it keeps setting the title back";
    EXPECT_LE(setBacks, 3 + 2 * 5 + 2) << "never in a busy loop";
    // The output does not keep pace: the rest is counted until the minute is over.
    EXPECT_EQ(written, 3);

    // Still answering everything else at once.
    helper().setTitle("calm", L"QvW" + w + L" calm again");
    const auto asked = std::chrono::steady_clock::now();
    bool calmSetBack = false;
    while (!calmSetBack && std::chrono::steady_clock::now() - asked < 5s) {
        calmSetBack = fQuelvane->readLine(100ms) == "Processing Calm";
    }
    EXPECT_TRUE(calmSetBack);
    // Its outcome follows the change: the title is read once that is written.
    EXPECT_TRUE(fQuelvane->readLine(5s).value_or("").starts_with("-- Success"));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);

    helper().fightWith("fighter", L"");
    const int sets = helper().titlesSetFromOutside("fighter") - setsBefore;
    EXPECT_LE(sets, 3 + 3 * 5 + 2) << "titles quelvane actually set";
    EXPECT_EQ(title(calm), L"QvW" + w + L" calmed");
    // The fight is over: the last set-back stays.
    helper().setTitle("fighter", L"QvW" + w + L" mine once more");
    bool tamed = false;
    for (int i = 0; i < 50 && !tamed; ++i) {
        fQuelvane->readLine(100ms);
        tamed = title(fighter) == L"QvW" + w + L" tamed";
    }
    EXPECT_TRUE(tamed);
}

TEST_F(WatchEndToEnd, ARuleFileSavedThroughARenameAppliesItsNewRules) {
    const HWND first = helper().open("first", windowClass("First"), L"QvW" + w + L" first");
    const HWND second = helper().open("second", windowClass("Second"), L"QvW" + w + L" second");
    writeRules("quelvane.ini", "[Old]\r\nclass=" + windowClass("First") + "\r\nsettitle=QvW" + t + " old rule\r\n");
    startWatching();
    expectSection("Old", kSuccess);
    EXPECT_EQ(title(first), L"QvW" + w + L" old rule");

    writeRules("quelvane.ini.new", "[New]\r\nclass=" + windowClass("Second") + "\r\nsettitle=QvW" + t + " new rule\r\n");
    ASSERT_TRUE(replaceRules("quelvane.ini.new")) << GetLastError();
    EXPECT_EQ(nextLine(), "-- Read the saved rule file: 1 rule added, 1 removed");  // no second banner
    expectSection("New", kSuccess);
    EXPECT_EQ(title(second), L"QvW" + w + L" new rule");

    // The old rule's hold went with the old file, and its window has its
    // own title back (written once the new rules are applied).
    EXPECT_TRUE(titleBecomes(first, L"QvW" + w + L" first", 5s));
    helper().setTitle("first", L"QvW" + w + L" first again");
    expectNoLineWithin(1s);
    EXPECT_EQ(title(first), L"QvW" + w + L" first again");
}

// The directory's change notification fires for every file in it: a log
// written beside the rule file all the time must not keep a save unread.
TEST_F(WatchEndToEnd, ASaveIsReadSoonHoweverBusyTheDirectoryIs) {
    const HWND window = helper().open("busy", windowClass("Busy"), L"QvW" + w + L" busy");
    writeRules("quelvane.ini", "[Absent]\r\nclass=" + windowClass("Absent") + "\r\nsettitle=x\r\n");
    startWatching();
    expectSection("Absent", kNotFound);
    std::atomic<bool> writing{true};
    std::thread logger([&] {
        for (int line = 0; writing; ++line) {
            std::ofstream(tool.directory() / "busy.log", std::ios::app) << line << "\n";
            std::this_thread::sleep_for(20ms);
        }
    });
    std::this_thread::sleep_for(300ms);
    const auto saved = std::chrono::steady_clock::now();
    writeRules("quelvane.ini", "[Busy]\r\nclass=" + windowClass("Busy") + "\r\nsettitle=QvW" + t + " read\r\n");
    EXPECT_EQ(nextLine(3s), "-- Read the saved rule file: 1 rule added, 1 removed");
    EXPECT_EQ(nextLine(), "Processing Busy");
    EXPECT_EQ(nextLine(), kSuccess);
    const auto waited = std::chrono::steady_clock::now() - saved;
    writing = false;
    logger.join();
    EXPECT_LT(waited, 2s) << "read within a second of the save, plus Wine's own delays";
    EXPECT_EQ(title(window), L"QvW" + w + L" read");
}

// Twins of the helper under a rule of every window: each held with its
// number, a later twin numbered next, a title the application sets put back.
TEST_F(WatchEndToEnd, ARuleOfEveryWindowHoldsEachTwinAndTakesALaterOne) {
    const std::wstring twin = L"QvW" + w + L" every twin";
    const HWND first = helper().open("everyA", windowClass("Every"), twin);
    const HWND second = helper().open("everyB", windowClass("Every"), twin);
    writeRules("quelvane.ini", "[Every]\r\nclass=" + windowClass("Every") + "\r\nwindows=all\r\nsettitle=QvW" + t +
                                   " twin %n%\r\n");
    startWatching();
    EXPECT_EQ(nextLine(), "Processing Every");
    EXPECT_EQ(nextLine(), kSuccess);
    EXPECT_EQ(nextLine(), kSuccess);
    // One process: by handle.
    const bool firstIsLower = reinterpret_cast<std::uintptr_t>(first) < reinterpret_cast<std::uintptr_t>(second);
    const HWND one = firstIsLower ? first : second;
    const HWND two = firstIsLower ? second : first;
    EXPECT_EQ(title(one), L"QvW" + w + L" twin 1");
    EXPECT_EQ(title(two), L"QvW" + w + L" twin 2");

    const HWND third = helper().open("everyC", windowClass("Every"), twin);
    expectSection("Every", kSuccess);
    EXPECT_EQ(title(third), L"QvW" + w + L" twin 3");

    helper().setTitle(one == first ? "everyA" : "everyB", twin);
    expectSection("Every", kSuccess);
    EXPECT_EQ(title(one), L"QvW" + w + L" twin 1");
    EXPECT_EQ(title(two), L"QvW" + w + L" twin 2");
    expectNoLineWithin(1s);
}

// A frame of a stand-in ApplicationFrameHost.exe: when the app's core window
// moves into it, its executable is the app's, and a rule for the app takes
// it; when the core window moves out again, it is the host's once more.
TEST_F(WatchEndToEnd, AFramesExecutableIsReadAgainWhenTheAppsCoreWindowMovesInOrOut) {
    const ToolCopy hostProgram(ownExecutable(), L"ApplicationFrameHost.exe");
    const ToolCopy appProgram(ownExecutable(), L"QvWatchedApp.exe");
    WindowHelper host(hostProgram.executable());
    WindowHelper app(appProgram.executable());
    const std::wstring calculator = L"QvW" + w + L" calculator";
    const HWND frame = host.open("frame", "ApplicationFrameWindow", calculator);
    app.open("core", "Windows.UI.Core.CoreWindow", L"QvW" + w + L" core");  // top-level, another title
    writeRules("quelvane.ini", "[App]\r\nexe=QvWatchedApp.exe\r\nclass=ApplicationFrameWindow\r\nsettitle=QvW" + t +
                                   " app\r\n[Host]\r\nexe=ApplicationFrameHost.exe\r\ntitle=QvW" + t +
                                   " app\r\nsettitle=QvW" + t + " host\r\n");
    startWatching();
    expectSection("App", kNotFound);
    expectSection("Host", kNotFound);

    app.reparentInto("core", frame);
    expectSection("App", kSuccess);
    EXPECT_EQ(title(frame), L"QvW" + w + L" app");

    // Out again: the host's frame, a stranger to the hold, with the title the
    // second rule looks for.
    app.reparent("core", "");
    expectSection("Host", kSuccess);
    EXPECT_EQ(title(frame), L"QvW" + w + L" host");
}

// The app's core window destroyed inside its frame: the frame is the host's
// again, a stranger to the app's hold, and a rule for the host takes it.
TEST_F(WatchEndToEnd, AFrameIsReadAgainWhenTheAppsCoreWindowIsDestroyedInIt) {
    const ToolCopy hostProgram(ownExecutable(), L"ApplicationFrameHost.exe");
    const ToolCopy appProgram(ownExecutable(), L"QvWatchedApp.exe");
    WindowHelper host(hostProgram.executable());
    WindowHelper app(appProgram.executable());
    const HWND frame = host.open("frame", "ApplicationFrameWindow", L"QvW" + w + L" calculator");
    const HWND core = app.openChildOf("core", "Windows.UI.Core.CoreWindow", frame, L"QvW" + w + L" core");
    writeRules("quelvane.ini", "[App]\r\nexe=QvWatchedApp.exe\r\nclass=ApplicationFrameWindow\r\nsettitle=QvW" + t +
                                   " app\r\n[Host]\r\nexe=ApplicationFrameHost.exe\r\ntitle=QvW" + t +
                                   " app\r\nsettitle=QvW" + t + " host\r\n");
    startWatching();
    expectSection("App", kSuccess);
    expectSection("Host", kNotFound);
    EXPECT_EQ(title(frame), L"QvW" + w + L" app");

    app.close("core");
    // Windows announces the destroyed window; Wine announces no destroyed
    // window (measured: nothing reaches the keeper), so the test does.
    NotifyWinEvent(EVENT_OBJECT_DESTROY, core, OBJID_WINDOW, CHILDID_SELF);
    expectSection("Host", kSuccess);
    EXPECT_EQ(title(frame), L"QvW" + w + L" host");
}

// A window that announces no title change (every window under Wine; on
// Windows one that keeps its text itself): the keeper's own look sets its
// title back, and finds it closed, unannounced as well, for the rule's next
// match. Lines come within the 5 s bound; the pace is measured in the benchmark.
TEST_F(WatchEndToEnd, AWindowThatAnnouncesNothingIsKeptAndItsCloseFreesTheRule) {
    const HWND quiet = helper().openSilent("quiet", windowClass("Quiet"), L"QvW" + w + L" quiet a");
    const HWND next = helper().openSilent("next", windowClass("Quiet"), L"QvW" + w + L" quiet b");
    writeRules("quelvane.ini", "[Quiet]\r\nclass=" + windowClass("Quiet") + "\r\nsettitle=QvW" + t + " kept\r\n");
    startWatching();
    expectSection("Quiet", kSuccess);
    EXPECT_EQ(title(quiet), L"QvW" + w + L" kept");

    helper().setTitle("quiet", L"QvW" + w + L" changed quietly");
    EXPECT_EQ(nextWholeLine(5s), "Processing Quiet");
    EXPECT_EQ(nextWholeLine(5s), "-- Success - [" + toUtf8(ownExeName()) + "] 'QvW" + t + " changed quietly' -> 'QvW" +
                                     t + " kept'");
    EXPECT_EQ(title(quiet), L"QvW" + w + L" kept");

    helper().close("quiet");
    expectSection("Quiet", kSuccess);
    EXPECT_EQ(title(next), L"QvW" + w + L" kept");
}

// Cloaked and uncloaked, as Windows' compositor does it on a switch of
// virtual desktop: a rule of shown windows gives the window back and takes
// it again, on those events alone.
TEST_F(WatchEndToEnd, ARuleOfShownWindowsFollowsCloakingEvents) {
    const HWND store = helper().open("store", windowClass("Store"), L"QvW" + w + L" store app");
    writeRules("quelvane.ini", "[Store]\r\nclass=" + windowClass("Store") + "\r\nhidden=skip\r\nsettitle=QvW" + t +
                                   " shown\r\n");
    startWatching();
    expectSection("Store", kNotFound);  // opened hidden
    helper().cloak("store", false);
    expectSection("Store", kSuccess);
    EXPECT_EQ(title(store), L"QvW" + w + L" shown");
    helper().cloak("store", true);
    EXPECT_EQ(nextWholeLine(), "-- Let go: [" + toUtf8(ownExeName()) + "] 'QvW" + t +
                                   " store app' is hidden, and section [Store] takes shown windows alone; it has its own "
                                   "title back");
    EXPECT_TRUE(titleBecomes(store, L"QvW" + w + L" store app", 5s)) << "given back";
    helper().cloak("store", false);
    expectSection("Store", kSuccess);
    EXPECT_EQ(title(store), L"QvW" + w + L" shown");
}

// Wine's own Notepad, a real application's window: no event tells of its
// title changes, here a WM_SETTEXT sent by another process.
TEST_F(WatchEndToEnd, WinesNotepadChangingItsTitleIsSetBack) {
    const std::filesystem::path notepad = std::filesystem::path(L"C:\\windows\\system32\\notepad.exe");
    ASSERT_TRUE(std::filesystem::exists(notepad));
    RunningProcess editor(notepad, {});
    const DWORD editorProcess = GetProcessId(editor.process());
    HWND window = nullptr;
    for (int attempt = 0; attempt < 300 && window == nullptr; ++attempt) {
        WaitForInputIdle(editor.process(), 100);
        for (HWND each = FindWindowExW(nullptr, nullptr, L"Notepad", nullptr); each != nullptr;
             each = FindWindowExW(nullptr, each, L"Notepad", nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(each, &owner);
            if (owner == editorProcess) window = each;
        }
    }
    ASSERT_NE(window, nullptr) << "Notepad opened no window";
    writeRules("quelvane.ini", "[Notes]\r\nexe=notepad.exe\r\nclass=Notepad\r\nsettitle=QvW" + t + " notes\r\n");
    startWatching();
    expectSection("Notes", kSuccess);
    EXPECT_EQ(title(window), L"QvW" + w + L" notes");

    DWORD_PTR answer = 0;
    ASSERT_NE(SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"report.txt - Notepad"), SMTO_BLOCK,
                                  5000, &answer),
              0);
    EXPECT_EQ(nextWholeLine(5s), "Processing Notes");
    EXPECT_EQ(nextWholeLine(5s), "-- Success - [notepad.exe] 'report.txt - Notepad' -> 'QvW" + t + " notes'");
    EXPECT_EQ(title(window), L"QvW" + w + L" notes");
    stopWithExitCodeZero();
    TerminateProcess(editor.process(), 0);
}

}  // namespace
}  // namespace quelvane::win32test::watch_end_to_end_test
