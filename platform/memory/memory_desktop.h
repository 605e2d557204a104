// A desktop held in memory, for tests: windows and processes are state that
// the test sets up and the tool reads and changes through the same seam as the
// real backends. It can also play the faults of a real desktop: a window that
// vanishes, a process that is gone, a snapshot that fails, a window that
// refuses a new title, whose thread hangs, or that answers every new title
// with its own. Every change raises the event a real desktop would, and a
// watch on it runs on a simulated clock along a timeline the test writes.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/desktop_watch.h"

namespace platform::memory {

// Error codes the in-memory desktop reports, with their Win32 values.
inline constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;  // ERROR_INVALID_WINDOW_HANDLE
inline constexpr std::uint32_t kErrorTimeout = 0x5B4;            // ERROR_TIMEOUT
inline constexpr std::uint32_t kErrorAccessDenied = 5;           // ERROR_ACCESS_DENIED

struct WindowKind {
    bool child = false;
    bool tool = false;
    bool windowManager = false;
};
inline constexpr WindowKind kChildWindow{true, false, false};
inline constexpr WindowKind kToolWindow{false, true, false};
inline constexpr WindowKind kWindowManagersWindow{false, false, true};

struct WindowSpec {
    std::u16string title;
    std::u16string className = u"Window";
    ProcessId processId = 0;
    WindowKind kind;
    ProcessId hostProcessId = 0;  // set: a host process frames it for processId's application
    bool visible = true;          // shown on screen
    WindowFacts::Cloaked cloaked = WindowFacts::Cloaked::notApplicable;
    std::u16string instanceName{};  // as X11's WM_CLASS instance
    std::u16string windowRole{};    // as X11's WM_WINDOW_ROLE
    // As X11's icon name, which a minimised window shows; nullopt for none.
    // Played as Windows (playWindows), a window has none apart from its title.
    std::optional<std::u16string> iconName{};
};

class MemoryDesktop : public Desktop {
public:
    using Clock = DesktopWatch::Clock;

    struct Window {
        WindowHandle handle = 0;
        WindowSpec spec;
        bool vanished = false;                     // destroyed: nothing about it can be read
        std::optional<std::uint32_t> refusalCode;  // set: title changes fail with this code
        bool elevated = false;                     // its program has more rights: title changes are denied
        bool hung = false;                         // its thread no longer answers
        Clock::duration answerTime{};              // how long a title change takes it
        std::optional<int> readsBeforeVanishing;   // set: it is destroyed while being read
        std::optional<std::u16string> fightsWith;  // set: it puts this title back after every change
        std::optional<std::u16string> titleAfterNextRead;
        int titleChanges = 0;                      // titles set through setWindowText
        bool announcesTitles = true;               // false: no title change of it raises an event
        std::optional<TitleRecord> record;         // left by the tool; gone with the window
    };

    // Windows are enumerated in the order they were added.
    WindowHandle addWindow(WindowSpec aSpec);
    void addProcess(ProcessId aProcessId, std::u16string anExeName);
    void removeProcess(ProcessId aProcessId);
    // How the process was started. A process added again (addProcess) is a
    // new process that got the old one's id: it starts later, and has no
    // command line until one is set.
    void setCommandLine(ProcessId aProcessId, ProcessCommandLine aCommandLine);

    // What the window's own application does.
    void destroyWindow(WindowHandle aHandle);
    // Destroyed as under Wine: no event says so.
    void closeUnannounced(WindowHandle aHandle);
    // The window is destroyed and another application's window gets its
    // handle at once, as X11 may give a closed window's id out again; with
    // anAnnounced, both are told (within one report, as to a busy keeper).
    void replaceWindow(WindowHandle aHandle, WindowSpec aSpec, bool anAnnounced);
    // The same, told as a busy keeper may take it in: the new window's
    // change in this report, the destroy only in the one after (as a batch
    // of X events may end between the two). The desktop has told it already
    // (see DesktopWatch::destroyedSinceReport), but no report has brought it.
    void replaceWindowToldLate(WindowHandle aHandle, WindowSpec aSpec);
    void setTitleByApp(WindowHandle aHandle, std::u16string aTitle);
    void setClassByApp(WindowHandle aHandle, std::u16string aClass);
    void setKindByApp(WindowHandle aHandle, WindowKind aKind);
    // Shown (mapped) or hidden (unmapped) by its application.
    void setVisibleByApp(WindowHandle aHandle, bool aVisible);
    // Cloaked (on another virtual desktop, a suspended app, hidden by the
    // shell) or uncloaked (Cloaked::none), as Windows' compositor does it:
    // not shown while cloaked, with EVENT_OBJECT_CLOAKED or UNCLOAKED, which
    // the watch reports as a change. The window is otherwise shown.
    void setCloaked(WindowHandle aHandle, WindowFacts::Cloaked aCloaked);
    // The user brings the window to the front: it is the active one until
    // another is, or it goes.
    void activate(WindowHandle aHandle) { fActive = aHandle; }
    // The application sets aTitle right after the next read of its window, as
    // if it changed its title while another program was reading it.
    void changeTitleAfterNextRead(WindowHandle aHandle, std::u16string aTitle);
    // From now on the application answers every title set from outside with aTitle, at once.
    void fightBack(WindowHandle aHandle, std::u16string aTitle);
    // From now on no change of the window's title raises an event, its
    // application's or another program's (a window that keeps its text
    // itself; every window under Wine).
    void keepTitlesUnannounced(WindowHandle aHandle) { windowRef(aHandle).announcesTitles = false; }
    // What the watch says this desktop may leave unannounced (nothing, by
    // default). A test that sets it ends its timeline with requestStop: the
    // keeper then looks at its windows on its own for as long as it runs.
    void mayLeaveUnannounced(DesktopWatch::Unannounced anUnannounced) { fUnannounced = anUnannounced; }

    // The window is destroyed after aReads more reads of it, as if it closed
    // while being catalogued.
    void vanishAfterReads(WindowHandle aHandle, int aReads);
    void refuseTitleChanges(WindowHandle aHandle, std::uint32_t anErrorCode);
    void acceptTitleChanges(WindowHandle aHandle) { windowRef(aHandle).refusalCode.reset(); }
    // Its program runs with more rights (as administrator): title changes
    // are denied with kErrorAccessDenied, as Windows denies them.
    void elevateWindow(WindowHandle aHandle) { windowRef(aHandle).elevated = true; }
    void hangWindow(WindowHandle aHandle);
    // Each title change of the window takes anAnswerTime on the clock.
    void answerSlowly(WindowHandle aHandle, Clock::duration anAnswerTime) { windowRef(aHandle).answerTime = anAnswerTime; }
    // Each read of a window's facts takes aReadTime on the clock, as a round
    // trip to a window server does.
    void readSlowly(Clock::duration aReadTime) { fReadTime = aReadTime; }
    void failSnapshots(bool aFail) { fSnapshotsFail = aFail; }
    // No window can hold a record from now on, for aReason.
    void keepNoRecords(std::u16string aReason) { fNoRecords = std::move(aReason); }
    // The process ends (RunEnded is thrown) at the next record stored, or at
    // the next title change, before it is made: a kill at that moment.
    enum class EndPoint : std::uint8_t { none, beforeRecord, beforeTitleChange };
    struct RunEnded {};
    void endRunAt(EndPoint aPoint) { fEndPoint = aPoint; }
    // Runs before each window is handed to the enumeration, so that a test can
    // change the desktop while it is being enumerated.
    void onEnumerate(std::function<void(WindowHandle)> aHook) { fEnumerationHook = std::move(aHook); }

    // The watch's timeline: anAction runs when the watch's clock reaches
    // anOffset after the desktop was made. Once every action has run and no
    // deadline is pending, the watch reports a request to stop.
    void at(Clock::duration anOffset, std::function<void()> anAction);
    void touchRuleFile() { fPending.ruleFileTouched = true; }
    // The rule files the last watch was started for.
    const std::vector<std::filesystem::path>& watchedRuleFiles() const { return fWatchedRuleFiles; }
    void requestStop() {
        fPending.stopRequested = true;
        fPending.stopCause = u"a stop request";
    }
    // As /RELOAD or SIGHUP, and the menu's Pause (true) and Resume (false).
    void requestReload() { fPending.reloadRequested = true; }
    void requestPause(bool aPaused) { fPending.pauseRequested = aPaused; }
    // As /RENAME of a twin asks a running keeper.
    void requestHold(WindowHoldRequest aRequest) { fPending.holdRequests.push_back(aRequest); }
    Clock::time_point now() const { return fNow; }
    Clock::duration elapsed() const { return fNow - fStart; }

    const Window& window(WindowHandle aHandle) const;
    // The window's title when the watch last reported a request to stop,
    // before the keeper answered it (a keeper gives titles back as it ends);
    // its title now when no stop has been reported.
    std::u16string titleAtStop(WindowHandle aHandle) const;
    // The same for the titles set through setWindowText.
    int titleChangesAtStop(WindowHandle aHandle) const;
    const std::vector<Window>& windows() const { return fWindows; }
    const std::map<ProcessId, std::u16string>& processes() const { return fProcesses; }
    bool snapshotsFail() const { return fSnapshotsFail; }
    int snapshotsTaken() const { return fSnapshotsTaken; }
    int enumerations() const { return fEnumerations; }
    int factReads() const { return fFactReads; }
    int factReadsOf(WindowHandle aHandle) const;
    int waits() const { return fWaits; }
    int existenceChecks() const { return fExistenceChecks; }
    // Records read, and the asks they came in (a window server's round
    // trips): titleRecord is an ask of one, titleRecords one for all.
    int recordReads() const { return fRecordReads; }
    int recordAsks() const { return fRecordAsks; }
    // How many times the command line of aProcessId was read.
    int commandLineReads(ProcessId aProcessId) const;

    void enumerateWindows(const WindowVisitor& aVisitor) override;
    std::optional<WindowFacts> windowFacts(WindowHandle aHandle) override;
    std::optional<std::u16string> wholeTitle(WindowHandle aHandle) override;
    std::optional<WindowHandle> activeWindow() override;
    bool windowExists(WindowHandle aHandle) override;
    std::unique_ptr<ProcessSnapshot> snapshotProcesses() override;
    ProcessCommandLine commandLineOf(ProcessId aProcessId) override;
    std::uint64_t processStartTime(ProcessId aProcessId) override;
    SetTitleResult setWindowText(WindowHandle aHandle, const std::u16string& aText) override;
    // One icon name, as IconNames numbers it: kIconNameUnset.
    std::optional<IconNames> iconNames(WindowHandle aHandle, std::u16string_view aTitle) override;
    SetTitleResult retitle(WindowHandle aHandle, const std::u16string& aText, const TitleRecord& aRecord) override;
    SetTitleResult giveBackTitle(WindowHandle aHandle, const std::u16string& anAppTitle,
                                 const TitleRecord* aRecord) override;
    static constexpr std::uint8_t kIconNameUnset = 1;
    std::optional<TitleRecord> titleRecord(WindowHandle aHandle) override;
    std::vector<std::optional<TitleRecord>> titleRecords(const std::vector<WindowHandle>& someWindows) override;
    bool storeTitleRecord(WindowHandle aHandle, const TitleRecord& aRecord) override;
    void eraseTitleRecord(WindowHandle aHandle) override;
    std::optional<std::u16string> titleRecordsUnavailable() const override { return fNoRecords; }
    SetTitleResult windowGone() const override { return SetTitleResult::gone(kErrorInvalidWindowHandle); }
    // As X11 by default; as Windows, which has no instance or role, when set so.
    bool hasInstanceAndRole() const override { return fHasInstanceAndRole; }
    void playWindows(bool aWindows) { fHasInstanceAndRole = !aWindows; }
    std::unique_ptr<DesktopWatch> watch(const std::vector<std::filesystem::path>& someRuleFiles) override;

private:
    class Watch;
    struct TimedAction {
        Clock::time_point when;
        std::function<void()> action;
    };

    static constexpr WindowHandle kFirstHandle = 0x10010;
    static constexpr WindowHandle kHandleStep = 0x10;

    Window* findWindow(WindowHandle aHandle);
    Window& windowRef(WindowHandle aHandle);
    Window* liveWindow(WindowHandle aHandle);  // nullptr when gone
    Window* readWindow(WindowHandle aHandle);  // liveWindow, counting a read
    std::optional<TitleRecord> recordOf(WindowHandle aHandle);  // counting a record read
    void raise(WindowHandle aHandle, WindowChange aChange);
    // The title change every setter makes, and then anIconName to the icon name.
    enum class IconNameChange : std::uint8_t { keep, set, remove };
    SetTitleResult changeTitle(WindowHandle aHandle, const std::u16string& aText, IconNameChange anIconName);
    WatchReport nextReport(std::optional<Clock::time_point> aDeadline);
    void noteTitlesAtStop();

    std::vector<Window> fWindows;
    std::map<ProcessId, std::u16string> fProcesses;
    std::map<ProcessId, ProcessCommandLine> fCommandLines;
    std::map<ProcessId, std::uint64_t> fStartTimes;
    std::uint64_t fProcessesStarted = 0;
    std::map<ProcessId, int> fCommandLineReads;
    std::function<void(WindowHandle)> fEnumerationHook;
    bool fHasInstanceAndRole = true;
    bool fSnapshotsFail = false;
    std::optional<std::u16string> fNoRecords;
    EndPoint fEndPoint = EndPoint::none;
    std::optional<WindowHandle> fActive;
    int fSnapshotsTaken = 0;
    int fEnumerations = 0;
    int fFactReads = 0;
    std::map<WindowHandle, int> fFactReadsOf;
    Clock::duration fReadTime{};
    int fWaits = 0;
    int fExistenceChecks = 0;
    int fRecordReads = 0;
    int fRecordAsks = 0;
    DesktopWatch::Unannounced fUnannounced;

    Clock::time_point fStart{std::chrono::hours(1)};
    Clock::time_point fNow = fStart;
    std::vector<TimedAction> fTimeline;  // in time order; equal times keep the order they were given
    bool fWatching = false;
    std::vector<std::filesystem::path> fWatchedRuleFiles;
    WatchReport fPending;
    WatchReport fToldLate;  // events for the report after fPending's
    std::map<WindowHandle, std::pair<std::u16string, int>> fTitlesAtStop;  // title and titleChanges
};

}  // namespace platform::memory
