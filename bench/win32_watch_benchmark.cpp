// quelvane.exe /WATCH under Wine, timed by a client that owns the windows:
// how soon a held title is back after the application changed it, how soon a
// new matching window is renamed, and how the time to handle a burst of
// unrelated title changes grows with the desktop. The client also pauses,
// with nothing changing, while bench/wine_watch_bench.sh reads quelvane's
// CPU time, wake-ups and memory from Linux: it writes "measure ..." lines for
// that script and the figures as Markdown table rows.
//
// Usage: win32_watch_benchmark PATH-TO-quelvane.exe [RESETS [WINDOWS [MORE-WINDOWS]]]
// (200 resets; 1,000 windows, the first burst; then 5,000, the second).
//
// With --rename [ROUNDS [WINDOWS]] it times quelvane.exe /RENAME /WINDOW
// HANDLE TITLE with the keeper running (40 rounds, 1,000 windows): from the
// start of /RENAME, from the rule file's last write (its time as the file
// system keeps it, against the system's clock when the title arrives), and
// from its line that the rule file is saved, to the window getting its new
// title from the keeper.
//
// With --unannounced [CHANGES [WINDOWS]] it measures the keeper's own look
// instead: how soon a title changed in a window that announces nothing is
// set back (100 changes), then, holding 1,000 windows that announce every
// change, quelvane's idle CPU over 10 s and how soon an announced change of
// one of them is set back.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/win32/test_windows.h"

namespace {

using namespace std::chrono_literals;
using quelvane::win32test::RunningProcess;
using quelvane::win32test::ToolCopy;
using Clock = std::chrono::steady_clock;

constexpr const wchar_t* kHeldTitle = L"Held by quelvane";
constexpr const wchar_t* kNewTitle = L"New window renamed";

// When each window last got a title from another process (quelvane).
std::map<HWND, Clock::time_point> gSetFromOutside;
// When a window first got gAwaitedTitle from another process since its entry
// was erased, also on the system's clock, which file times are on (100 ns
// units): a keeper may write a title again later, or one of a round before.
std::wstring gAwaitedTitle;
std::map<HWND, std::pair<Clock::time_point, std::uint64_t>> gFirstSetFromOutside;

std::uint64_t systemTimeNow() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// Announces every title change, as Windows' DefWindowProc does and Wine's
// does not, and notes those set from outside.
LRESULT CALLBACK benchWindowProcedure(HWND aWindow, UINT aMessage, WPARAM aWParam, LPARAM anLParam) {
    if (aMessage != WM_SETTEXT) return DefWindowProcW(aWindow, aMessage, aWParam, anLParam);
    const bool fromOutside = InSendMessage() != FALSE;
    const LRESULT result = DefWindowProcW(aWindow, aMessage, aWParam, anLParam);
    if (fromOutside) {
        gSetFromOutside[aWindow] = Clock::now();
        if (anLParam != 0 && gAwaitedTitle == reinterpret_cast<const wchar_t*>(anLParam)) {
            gFirstSetFromOutside.try_emplace(aWindow, gSetFromOutside[aWindow], systemTimeNow());
        }
    }
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, aWindow, OBJID_WINDOW, CHILDID_SELF);
    return result;
}

// Announces nothing, as every window under Wine (and on Windows one that
// keeps its text itself), but notes the titles set from outside.
LRESULT CALLBACK quietWindowProcedure(HWND aWindow, UINT aMessage, WPARAM aWParam, LPARAM anLParam) {
    if (aMessage == WM_SETTEXT && InSendMessage() != FALSE) gSetFromOutside[aWindow] = Clock::now();
    return DefWindowProcW(aWindow, aMessage, aWParam, anLParam);
}

// The held window of another application, which answers at once however
// busy this client's own thread is: its own thread makes its title changes
// (asked by kChangeTitle) and takes quelvane's, each timed here.
constexpr UINT kChangeTitle = WM_APP + 1;
std::atomic<long long> gAwayChanged{0};  // ns on the steady clock: its application's last change
std::atomic<long long> gAwaySetBack{0};  // and quelvane's last set-back

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

LRESULT CALLBACK awayWindowProcedure(HWND aWindow, UINT aMessage, WPARAM aWParam, LPARAM anLParam) {
    if (aMessage == kChangeTitle) {
        const std::wstring title = L"Held away, its own title " + std::to_wstring(aWParam);
        gAwayChanged = nowNs();
        SetWindowTextW(aWindow, title.c_str());
        return 0;
    }
    if (aMessage != WM_SETTEXT) return DefWindowProcW(aWindow, aMessage, aWParam, anLParam);
    const bool fromOutside = InSendMessage() != FALSE;
    const LRESULT result = DefWindowProcW(aWindow, aMessage, aWParam, anLParam);
    if (fromOutside) gAwaySetBack = nowNs();
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, aWindow, OBJID_WINDOW, CHILDID_SELF);
    return result;
}

HWND openWindow(const wchar_t* aClass, const std::wstring& aTitle) {
    const HWND window = CreateWindowExW(0, aClass, aTitle.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) throw std::runtime_error("CreateWindowExW failed");
    return window;
}

// Answers messages (quelvane's WM_SETTEXT among them) until aDone or aDeadline.
template <class Done>
bool pumpUntil(const Done& aDone, Clock::time_point aDeadline) {
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        if (aDone()) return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(aDeadline - Clock::now()).count();
        if (left <= 0) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
    }
}

void pumpFor(Clock::duration aPause) {
    pumpUntil([] { return false; }, Clock::now() + aPause);
}

// Time from aChange (run at once) until quelvane sets aWindow's title.
double millisecondsUntilSet(HWND aWindow, const std::function<void()>& aChange) {
    gSetFromOutside.erase(aWindow);
    const auto started = Clock::now();
    aChange();
    if (!pumpUntil([aWindow] { return gSetFromOutside.count(aWindow) != 0; }, started + 10s)) return -1;
    return std::chrono::duration<double, std::milli>(gSetFromOutside[aWindow] - started).count();
}

double percentile(std::vector<double> someValues, double aFraction) {
    std::sort(someValues.begin(), someValues.end());
    const auto index = static_cast<std::size_t>(aFraction * static_cast<double>(someValues.size() - 1) + 0.5);
    return someValues[index];
}

void say(const std::string& aLine) {
    std::printf("%s\n", aLine.c_str());
    std::fflush(stdout);
}

std::string fixed(double aValue, int aDecimals = 1) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", aDecimals, aValue);
    return text;
}

class Bench {
public:
    explicit Bench(const std::filesystem::path& aTool) : fTool(aTool) {
        for (const wchar_t* name : {L"QvBench.Held", L"QvBench.New", L"QvBench.Other"}) {
            quelvane::win32test::registerWindowClass(name, benchWindowProcedure);
        }
    }

    // The copy of quelvane.exe that keeps the titles, beside its rule file.
    const std::filesystem::path& toolExecutable() const { return fTool.executable(); }

    void addOthers(std::size_t aCount) {
        for (std::size_t i = 0; i < aCount; ++i) {
            fOthers.push_back(openWindow(L"QvBench.Other",
                                         L"Other window " + std::to_wstring(fOthers.size()) + L" - a realistic title"));
        }
    }

    void openHeld() {
        if (fHeld == nullptr) fHeld = openWindow(L"QvBench.Held", L"Held window");
        if (fAway != nullptr) return;
        quelvane::win32test::registerWindowClass(L"QvBench.Away", awayWindowProcedure);
        std::atomic<HWND> opened{nullptr};
        fAwayThread = std::thread([&opened] {
            opened = openWindow(L"QvBench.Away", L"Held away");
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
        });
        while (opened.load() == nullptr) Sleep(1);
        fAway = opened;
        fAwayThreadId = GetWindowThreadProcessId(fAway, nullptr);
    }
    HWND away() const { return fAway; }

    ~Bench() {
        if (!fAwayThread.joinable()) return;
        PostThreadMessageW(fAwayThreadId, WM_QUIT, 0, 0);
        fAwayThread.join();
    }

    void start() {
        openHeld();
        std::ofstream(fTool.directory() / "quelvane.ini", std::ios::binary)
            << "[_default]\r\nexe=" << quelvane::win32test::toAnsi(quelvane::win32test::ownExeName()) << "\r\n"
            << "[Held]\r\nclass=QvBench.Held\r\nsettitle=" << quelvane::win32test::toAnsi(kHeldTitle) << "\r\n"
            << "[New]\r\nclass=QvBench.New\r\nsettitle=" << quelvane::win32test::toAnsi(kNewTitle) << "\r\n"
            << "[Away]\r\nclass=QvBench.Away\r\nsettitle=Held away by quelvane\r\n";
        fQuelvane = std::make_unique<RunningProcess>(fTool.executable(), std::vector<std::wstring>{L"/WATCH"},
                                                     fTool.directory());
        // Its first pass renames the held window; then it is watching.
        if (!pumpUntil([this] { return gSetFromOutside.count(fHeld) != 0 && gAwaySetBack != 0; }, Clock::now() + 120s)) {
            throw std::runtime_error("quelvane did not rename the held windows");
        }
        pumpFor(1s);
    }

    // The application resets its title; quelvane sets it back.
    std::vector<double> reactionTimes(int aResets) {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> gap(200, 300);
        std::vector<double> times;
        for (int i = 0; i < aResets; ++i) {
            const std::wstring appTitle = L"Held window " + std::to_wstring(i);
            const double time = millisecondsUntilSet(fHeld, [&] { SetWindowTextW(fHeld, appTitle.c_str()); });
            if (time >= 0) times.push_back(time);
            pumpFor(std::chrono::milliseconds(gap(random)));
        }
        return times;
    }

    // A matching window opens; the rule holding none (its last window closed
    // unannounced, as under Wine) renames it. Timed from the call that
    // creates the window, and from its return (Wine's CreateWindowExW alone
    // takes milliseconds).
    struct NewWindowTimes {
        std::vector<double> fromCreating;
        std::vector<double> fromCreated;
    };
    NewWindowTimes newWindowTimes(int aWindows) {
        NewWindowTimes times;
        for (int i = 0; i < aWindows; ++i) {
            gSetFromOutside.clear();
            const auto creating = Clock::now();
            const HWND window = openWindow(L"QvBench.New", L"Fresh window " + std::to_wstring(i));
            const auto created = Clock::now();
            if (pumpUntil([&] { return gSetFromOutside.count(window) != 0; }, creating + 10s)) {
                const Clock::time_point renamed = gSetFromOutside[window];
                times.fromCreating.push_back(std::chrono::duration<double, std::milli>(renamed - creating).count());
                times.fromCreated.push_back(std::chrono::duration<double, std::milli>(renamed - created).count());
            }
            pumpFor(100ms);
            DestroyWindow(window);
            pumpFor(100ms);
        }
        return times;
    }

    // aBurst unrelated windows change their titles at once, then the held one:
    // the time until that last change is answered, and the part of it this
    // client took to make the changes.
    struct BurstTimes {
        double answered = 0;
        double made = 0;
    };

    BurstTimes burst(std::size_t aBurst, int aRound) {
        BurstTimes times;
        const auto started = Clock::now();
        times.answered = millisecondsUntilSet(fHeld, [&] {
            for (std::size_t i = 0; i < aBurst; ++i) {
                const std::wstring title = L"Burst " + std::to_wstring(aRound) + L" window " + std::to_wstring(i);
                SetWindowTextW(fOthers[i], title.c_str());
            }
            SetWindowTextW(fHeld, (L"Held window after burst " + std::to_wstring(aRound)).c_str());
            times.made = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        });
        return times;
    }

    // aBurst unrelated windows change their titles, and the held window of
    // another application its own after the first half: how long this client
    // took for its changes, and, with aKept, how soon after its change the
    // held title was back.
    BurstTimes burstAround(std::size_t aBurst, int aRound, bool aKept) {
        BurstTimes times;
        const auto change = [&](std::size_t i) {
            const std::wstring title = L"Burst " + std::to_wstring(aRound) + L" window " + std::to_wstring(i);
            SetWindowTextW(fOthers[i], title.c_str());
        };
        const long long setBackBefore = gAwaySetBack;
        const auto started = Clock::now();
        for (std::size_t i = 0; i < aBurst / 2; ++i) change(i);
        PostMessageW(fAway, kChangeTitle, static_cast<WPARAM>(aRound), 0);
        for (std::size_t i = aBurst / 2; i < aBurst; ++i) change(i);
        times.made = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        if (!aKept) return times;
        const bool back = pumpUntil([&] { return gAwaySetBack != setBackBefore && gAwaySetBack > gAwayChanged; },
                                    started + 10s);
        times.answered = back ? static_cast<double>(gAwaySetBack - gAwayChanged) / 1e6 : -1;
        return times;
    }

    std::vector<BurstTimes> burstsAround(std::size_t aBurst, int aBursts, bool aKept) {
        std::vector<BurstTimes> times;
        for (int round = 0; round < aBursts; ++round) {
            times.push_back(burstAround(aBurst, fRounds++, aKept));
            pumpFor(300ms);
        }
        return times;
    }

    // The median of 5 bursts (by the time to the answer). Around them the
    // script reads quelvane's CPU time, which the machine's other work does
    // not change as it does the times.
    BurstTimes medianBurst(std::size_t aBurst) {
        const std::string windows = std::to_string(fOthers.size() + 1);
        pauseForMeasurement("cpu-before-" + windows, 0);
        std::vector<BurstTimes> times;
        for (int round = 0; round < 5; ++round) {
            times.push_back(burst(aBurst, fRounds++));
            pumpFor(500ms);
        }
        pauseForMeasurement("cpu-after-" + windows, 0);
        std::sort(times.begin(), times.end(),
                  [](const BurstTimes& aLeft, const BurstTimes& aRight) { return aLeft.answered < aRight.answered; });
        return times[times.size() / 2];
    }

    // Waits until quelvane has caught up with earlier events (thousands of
    // new windows take a while): until it answers a change at once.
    void settle() {
        for (int i = 0; i < 120; ++i) {
            const double answered = millisecondsUntilSet(fHeld, [&] {
                SetWindowTextW(fHeld, (L"Held window settling " + std::to_wstring(i)).c_str());
            });
            if (answered >= 0 && answered < 100) break;
            pumpFor(500ms);
        }
        pumpFor(1s);
    }

    // Lets bench/wine_watch_bench.sh measure from Linux while nothing changes.
    void pauseForMeasurement(const std::string& aWhat, int aSeconds) {
        say("measure " + aWhat + " " + std::to_string(aSeconds) + " " + commandLinePart());
        pumpFor(std::chrono::seconds(aSeconds) + 500ms);
    }

    std::size_t others() const { return fOthers.size(); }

    void stop() {
        fQuelvane->closeInput();
        fQuelvane.reset();  // terminated: this is no test of the way out
    }

private:
    std::string commandLinePart() const {
        return quelvane::win32test::toAnsi(L"\\" + fTool.directory().filename().wstring() + L"\\quelvane.exe");
    }

    ToolCopy fTool;
    std::unique_ptr<RunningProcess> fQuelvane;
    HWND fHeld = nullptr;
    HWND fAway = nullptr;
    std::thread fAwayThread;
    DWORD fAwayThreadId = 0;
    std::vector<HWND> fOthers;
    int fRounds = 0;
};

std::string percentiles(const std::vector<double>& someTimes) {
    return "p50 " + fixed(percentile(someTimes, 0.5)) + " ms | p99 " + fixed(percentile(someTimes, 0.99)) +
           " ms | max " + fixed(percentile(someTimes, 1.0)) + " ms |";
}

// The keeper's look where no event comes, and what it costs where every
// change is announced.
int benchUnannounced(int aChanges, std::size_t aWindows) {
    quelvane::win32test::registerWindowClass(L"QvBench.Quiet", quietWindowProcedure);
    quelvane::win32test::registerWindowClass(L"QvBench.Kept", benchWindowProcedure);
    const HWND quiet = openWindow(L"QvBench.Quiet", L"Quiet window");
    std::vector<HWND> kept;
    for (std::size_t i = 0; i < aWindows; ++i) kept.push_back(openWindow(L"QvBench.Kept", L"Kept " + std::to_wstring(i)));
    const ToolCopy tool(quelvane::win32test::toolUnderTest());
    std::ofstream(tool.directory() / "quelvane.ini", std::ios::binary)
        << "[_default]\r\nexe=" << quelvane::win32test::toAnsi(quelvane::win32test::ownExeName()) << "\r\n"
        << "[Quiet]\r\nclass=QvBench.Quiet\r\nsettitle=Quiet kept\r\n"
        << "[Kept]\r\nclass=QvBench.Kept\r\nwindows=all\r\nsettitle=Kept by quelvane %n%\r\n";
    RunningProcess quelvane(tool.executable(), {L"/WATCH"}, tool.directory());
    const auto allRenamed = [&] {
        return gSetFromOutside.count(quiet) != 0 &&
               std::all_of(kept.begin(), kept.end(), [](HWND aWindow) { return gSetFromOutside.count(aWindow) != 0; });
    };
    if (!pumpUntil(allRenamed, Clock::now() + 120s)) throw std::runtime_error("quelvane did not rename the windows");
    pumpFor(2s);
    const std::string part =
        quelvane::win32test::toAnsi(L"\\" + tool.directory().filename().wstring() + L"\\quelvane.exe");

    std::mt19937 random(11);
    std::uniform_int_distribution<int> gap(300, 1300);  // anywhere in the look's second
    std::vector<double> quietTimes;
    for (int i = 0; i < aChanges; ++i) {
        const std::wstring title = L"Quiet window " + std::to_wstring(i);
        const double time = millisecondsUntilSet(quiet, [&] { SetWindowTextW(quiet, title.c_str()); });
        if (time >= 0) quietTimes.push_back(time);
        pumpFor(std::chrono::milliseconds(gap(random)));
    }
    say("| a title changed with no event set back (" + std::to_string(quietTimes.size()) + " of " +
        std::to_string(aChanges) + ", " + std::to_string(aWindows + 1) + " windows held) | " + percentiles(quietTimes));

    // The quiet window alone is read again each second; the rest announce.
    say("measure idle 10 " + part);
    pumpFor(10s + 500ms);

    std::vector<double> announced;
    for (int i = 0; i < aChanges; ++i) {
        const HWND window = kept[static_cast<std::size_t>(i) * kept.size() / static_cast<std::size_t>(aChanges)];
        const std::wstring title = L"Kept changed " + std::to_wstring(i);
        const double time = millisecondsUntilSet(window, [&] { SetWindowTextW(window, title.c_str()); });
        if (time >= 0) announced.push_back(time);
        pumpFor(std::chrono::milliseconds(gap(random) / 4));
    }
    say("| an announced title change set back (" + std::to_string(announced.size()) + " of " +
        std::to_string(aChanges) + ", " + std::to_string(aWindows + 1) + " windows held) | " + percentiles(announced));
    quelvane.closeInput();
    return 0;
}

// The least a watcher of other processes' titles costs them: an
// out-of-context hook of title changes alone that reads the one window it
// cares about. Runs until it is ended.
int minimalHook(HWND aWindow) {
    static HWND sWatched = nullptr;
    sWatched = aWindow;
    GetDesktopWindow();  // Wine delivers nothing to a thread that has not touched the desktop
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    const HWINEVENTHOOK hook = SetWinEventHook(
        EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
        [](HWINEVENTHOOK, DWORD, HWND aChanged, LONG, LONG, DWORD, DWORD) {
            if (aChanged != sWatched) return;
            wchar_t title[256];
            GetWindowTextW(aChanged, title, 256);
        },
        0, 0, WINEVENT_OUTOFCONTEXT);
    if (hook == nullptr) return 1;
    say("ready");
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    UnhookWinEvent(hook);
    return 0;
}

std::vector<double> madeTimes(const std::vector<Bench::BurstTimes>& someTimes) {
    std::vector<double> made;
    for (const Bench::BurstTimes& times : someTimes) made.push_back(times.made);
    return made;
}

}  // namespace

// /RENAME of one window, again and again, with the keeper running.
int benchRename(int aRounds, std::size_t aWindows) {
    quelvane::win32test::registerWindowClass(L"QvBench.Target", benchWindowProcedure);
    Bench bench(quelvane::win32test::toolUnderTest());
    bench.addOthers(aWindows);
    bench.start();
    const HWND target = openWindow(L"QvBench.Target", L"Target window as its application has it");
    pumpFor(1s);
    char handle[32];
    std::snprintf(handle, sizeof(handle), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(target)));
    std::vector<double> fromStart;
    std::vector<double> fromSaved;
    std::vector<double> fromWritten;
    const std::filesystem::path ruleFile = bench.toolExecutable().parent_path() / L"quelvane.ini";
    for (int round = 0; round < aRounds; ++round) {
        const std::wstring title = L"Renamed in round " + std::to_wstring(round);
        gSetFromOutside.erase(target);
        gFirstSetFromOutside.erase(target);
        gAwaitedTitle = title;
        const auto started = Clock::now();
        RunningProcess rename(bench.toolExecutable(),
                              {L"/RENAME", L"/WINDOW", quelvane::win32test::fromUtf8(handle), title},
                              bench.toolExecutable().parent_path());
        std::optional<Clock::time_point> saved;
        const auto shown = [&] {
            while (const std::optional<std::string> line = rename.readLine(0ms)) {
                if (line->starts_with("-- Section [")) saved = Clock::now();
            }
            wchar_t text[128];
            const int length = GetWindowTextW(target, text, 128);
            return gFirstSetFromOutside.count(target) != 0 &&
                   std::wstring(text, static_cast<std::size_t>(std::max(length, 0))) == title;
        };
        if (!pumpUntil(shown, started + 60s)) throw std::runtime_error("the renamed title did not come");
        rename.waitForExit(30s);
        // One rename a second, as a user renames: the keeper has read the
        // file and looked at every window again before the next /RENAME
        // asks it (back to back, a /RENAME waits for the keeper to take its
        // request while it is still reading the previous one).
        pumpFor(1s);
        const auto [shownAt, shownAtSystemTime] = gFirstSetFromOutside.at(target);
        fromStart.push_back(std::chrono::duration<double, std::milli>(shownAt - started).count());
        if (saved) fromSaved.push_back(std::chrono::duration<double, std::milli>(shownAt - *saved).count());
        // The new file is written whole, read back and checked, then renamed
        // into place: its last write is a moment after the title was confirmed.
        WIN32_FILE_ATTRIBUTE_DATA file{};
        if (GetFileAttributesExW(ruleFile.c_str(), GetFileExInfoStandard, &file)) {
            const std::uint64_t written =
                (static_cast<std::uint64_t>(file.ftLastWriteTime.dwHighDateTime) << 32) | file.ftLastWriteTime.dwLowDateTime;
            fromWritten.push_back((static_cast<double>(shownAtSystemTime) - static_cast<double>(written)) / 1e4);
        }
    }
    const std::string windows = std::to_string(bench.others() + 2) + " windows";
    say("| /RENAME /WINDOW: from its start to the title shown (" + std::to_string(fromStart.size()) + " rounds, " +
        windows + ") | p50 " + fixed(percentile(fromStart, 0.5)) + " ms | p90 " + fixed(percentile(fromStart, 0.9)) +
        " ms | max " + fixed(percentile(fromStart, 1.0)) + " ms |");
    // The file system keeps a file's time at its clock's tick (a few ms on Linux).
    say("| /RENAME /WINDOW: from the rule file written to the title shown (" + std::to_string(fromWritten.size()) +
        " rounds) | p50 " + fixed(percentile(fromWritten, 0.5)) + " ms | p90 " + fixed(percentile(fromWritten, 0.9)) +
        " ms | max " + fixed(percentile(fromWritten, 1.0)) + " ms |");
    // The saved line is timed when this client reads it from the pipe, which
    // may be after the keeper has already set the title: then the title came
    // within the line's way through the pipe, below what this can resolve.
    const auto early = std::count_if(fromSaved.begin(), fromSaved.end(), [](double aTime) { return aTime <= 0; });
    say("| /RENAME /WINDOW: the title shown before its line that the file is saved reached this client | " +
        std::to_string(early) + " of " + std::to_string(fromSaved.size()) + " rounds | later ones: max " +
        fixed(fromSaved.empty() ? 0 : percentile(fromSaved, 1.0)) + " ms | |");
    DestroyWindow(target);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH-TO-quelvane.exe [RESETS [WINDOWS [MORE-WINDOWS]]]\n", argv[0]);
        return 2;
    }
    if (std::string(argv[1]) == "--minimal-hook" && argc > 2) {
        return minimalHook(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(argv[2], nullptr, 0))));
    }
    quelvane::win32test::setToolUnderTest(argv[1]);
    if (argc > 2 && std::string(argv[2]) == "--rename") {
        try {
            return benchRename(argc > 3 ? std::atoi(argv[3]) : 40, static_cast<std::size_t>(argc > 4 ? std::atoi(argv[4]) : 1000));
        } catch (const std::exception& anError) {
            std::fprintf(stderr, "win32_watch_benchmark: %s\n", anError.what());
            return 1;
        }
    }
    if (argc > 2 && std::string(argv[2]) == "--unannounced") {
        try {
            return benchUnannounced(argc > 3 ? std::atoi(argv[3]) : 100,
                                    static_cast<std::size_t>(argc > 4 ? std::atoi(argv[4]) : 1000));
        } catch (const std::exception& anError) {
            std::fprintf(stderr, "win32_watch_benchmark: %s\n", anError.what());
            return 1;
        }
    }
    const int resets = argc > 2 ? std::atoi(argv[2]) : 200;
    const auto burst = static_cast<std::size_t>(argc > 3 ? std::atoi(argv[3]) : 1000);
    const auto larger = static_cast<std::size_t>(argc > 4 ? std::atoi(argv[4]) : 5000);
    try {
        Bench bench(quelvane::win32test::toolUnderTest());
        bench.addOthers(burst);  // the burst windows are the first of the others
        bench.openHeld();
        // The application's own burst: with nothing watching, with the least
        // watcher there is, and with quelvane (below).
        constexpr int kBursts = 20;
        pumpFor(1s);
        const std::vector<double> unwatched = madeTimes(bench.burstsAround(burst, kBursts, false));
        std::vector<double> hooked;
        {
            wchar_t self[MAX_PATH];
            GetModuleFileNameW(nullptr, self, MAX_PATH);
            char handle[32];
            std::snprintf(handle, sizeof(handle), "0x%llx",
                          static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(bench.away())));
            RunningProcess hook(self, {L"--minimal-hook", quelvane::win32test::fromUtf8(handle)});
            if (hook.readLine(60s) != std::optional<std::string>("ready")) throw std::runtime_error("the hook did not start");
            pumpFor(1s);
            hooked = madeTimes(bench.burstsAround(burst, kBursts, false));
        }
        bench.start();
        {
            const std::vector<Bench::BurstTimes> kept = bench.burstsAround(burst, kBursts, true);
            std::vector<double> answered;
            for (const Bench::BurstTimes& times : kept) {
                if (times.answered >= 0) answered.push_back(times.answered);
            }
            // The burst's windows, the held one that changes among them, and the one held before.
            const std::string windows = std::to_string(bench.others() + 2);
            say("| held title back during a burst of " + std::to_string(burst) + " unrelated title changes over " +
                std::to_string(burst) + " windows, another application's held window changing in the middle (" +
                std::to_string(answered.size()) +
                " of " + std::to_string(kBursts) + " bursts, " + windows + " windows), from its change | " +
                percentiles(answered));
            say("| the application's own " + std::to_string(burst + 1) + " changes (median of " +
                std::to_string(kBursts) + ") | no watcher " + fixed(percentile(unwatched, 0.5)) +
                " ms | a minimal hook reading the held window alone " + fixed(percentile(hooked, 0.5)) +
                " ms | quelvane " + fixed(percentile(madeTimes(kept), 0.5)) + " ms |");
        }

        const std::vector<double> reactions = bench.reactionTimes(resets);
        say("| reaction: held title back after the application's change (" + std::to_string(reactions.size()) + " of " +
            std::to_string(resets) + ", " + std::to_string(bench.others() + 1) + " windows) | p50 " +
            fixed(percentile(reactions, 0.5)) + " ms, p90 " + fixed(percentile(reactions, 0.9)) + " ms | p99 " +
            fixed(percentile(reactions, 0.99)) + " ms | max " + fixed(percentile(reactions, 1.0)) + " ms |");
        const auto renames = bench.newWindowTimes(50);
        for (const auto& [from, times] : {std::pair{"CreateWindowExW called", &renames.fromCreating},
                                          std::pair{"CreateWindowExW returned", &renames.fromCreated}}) {
            say(std::string("| new window: from ") + from + " to renamed (" + std::to_string(times->size()) +
                " of 50) | p50 " + fixed(percentile(*times, 0.5)) + " ms | p99 " + fixed(percentile(*times, 0.99)) +
                " ms | max " + fixed(percentile(*times, 1.0)) + " ms |");
        }

        bench.pauseForMeasurement("idle", 30);
        const auto row = [&](std::size_t aWindows, const auto& aTimes) {
            say("| burst of " + std::to_string(burst) + " unrelated title changes, then the held one, at " +
                std::to_string(aWindows) + " windows (median of 5) | held title back after " +
                fixed(aTimes.answered) + " ms | changes made by the client in " + fixed(aTimes.made) + " ms | " +
                fixed(1000.0 * static_cast<double>(burst + 1) / aTimes.answered, 0) + " changes a second |");
        };
        const auto smallBurst = bench.medianBurst(burst);
        row(bench.others() + 1, smallBurst);
        bench.pauseForMeasurement("memory-" + std::to_string(bench.others() + 1), 1);

        bench.addOthers(larger - bench.others());
        bench.settle();
        bench.pauseForMeasurement("memory-" + std::to_string(bench.others() + 1), 1);
        const auto largeBurst = bench.medianBurst(burst);
        row(bench.others() + 1, largeBurst);
        say("| burst: time at " + std::to_string(bench.others() + 1) + " windows against " +
            std::to_string(burst + 1) + " | ratio " + fixed(largeBurst.answered / smallBurst.answered, 2) + " | | |");
        bench.stop();
    } catch (const std::exception& anError) {
        std::fprintf(stderr, "win32_watch_benchmark: %s\n", anError.what());
        return 1;
    }
    return 0;
}
