#include "platform/win32/win32_watch.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "platform/win32/app_frame.h"
#include "platform/win32/keeper_window.h"
#include "platform/win32/last_error.h"

namespace platform::win32 {
namespace {

// The hook procedure has no context argument; hooks of this thread report here.
thread_local Win32Watch* tWatchOfThisThread = nullptr;

// Event ranges hooked; everything between the bounds is delivered to this
// thread, so each range is kept to the events wanted.
// Windows 8's cloaking events; the cross build's headers may not name them.
constexpr DWORD kEventObjectCloaked = 0x8017;    // EVENT_OBJECT_CLOAKED
constexpr DWORD kEventObjectUncloaked = 0x8018;  // EVENT_OBJECT_UNCLOAKED

struct EventRange {
    DWORD first;
    DWORD last;
};
constexpr EventRange kHookedEvents[] = {
    {EVENT_OBJECT_CREATE, EVENT_OBJECT_HIDE},  // create, destroy, show, hide
    {kEventObjectCloaked, kEventObjectUncloaked},
    {EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE},
    {EVENT_OBJECT_PARENTCHANGE, EVENT_OBJECT_PARENTCHANGE},
};

constexpr DWORD kDirectoryChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                    FILE_NOTIFY_CHANGE_SIZE;

DWORD millisecondsUntil(DesktopWatch::Clock::time_point aDeadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(aDeadline - DesktopWatch::Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
}

// Hook callbacks run while messages are taken.
void dispatchWaitingMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Wine's ntdll exports its version; Windows' has no such function.
bool runsUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

Win32Watch::Win32Watch(const std::vector<std::filesystem::path>& someRuleFiles) : fRuleFiles(someRuleFiles) {
    if (tWatchOfThisThread != nullptr) throw std::logic_error("this thread already watches the desktop");
    // Wine delivers nothing to a hooking thread that has not yet touched the
    // desktop; the message queue must exist before events can be queued to it.
    fDesktopWindow = GetDesktopWindow();
    MSG ignored;
    PeekMessageW(&ignored, nullptr, 0, 0, PM_NOREMOVE);

    armDirectoryChanges(true);

    for (const EventRange& range : kHookedEvents) {
        fHooks.emplace_back(SetWinEventHook(range.first, range.last, nullptr, onWinEvent, 0, 0,
                                            WINEVENT_OUTOFCONTEXT));
        if (!fHooks.back()) throwLastError("SetWinEventHook");
    }
    fUnderWine = runsUnderWine();
    // After the hooks: a window made meanwhile is both listed and announced.
    listTopLevelWindows();
    tWatchOfThisThread = this;
}

// Windows' DefWindowProc announces a title it stores and the system every
// destroyed window, but a window that keeps its text itself announces
// nothing. Wine announces neither.
DesktopWatch::Unannounced Win32Watch::mayLeaveUnannounced() const { return {true, fUnderWine}; }

Win32Watch::~Win32Watch() { tWatchOfThisThread = nullptr; }

void CALLBACK Win32Watch::onWinEvent(HWINEVENTHOOK, DWORD anEvent, HWND aWindow, LONG anObject, LONG aChild, DWORD,
                                     DWORD) {
    // Events already queued may still arrive after the hooks are gone.
    if (tWatchOfThisThread == nullptr) return;
    if (aWindow == nullptr || anObject != OBJID_WINDOW || aChild != CHILDID_SELF) return;
    tWatchOfThisThread->note(aWindow, anEvent);
}

// At most one parent lookup per event, whatever the number of windows, and
// none for a window known to be at the top level whose parent cannot have
// changed: under Wine each lookup is a round trip to its server, and a burst
// of new titles would otherwise queue one per window ahead of the keeper.
void Win32Watch::note(HWND aWindow, DWORD anEvent) {
    const bool parentMayDiffer = anEvent == EVENT_OBJECT_CREATE || anEvent == EVENT_OBJECT_PARENTCHANGE ||
                                 anEvent == EVENT_OBJECT_DESTROY;
    const bool topLevel = isTopLevel(aWindow, parentMayDiffer);
    switch (anEvent) {
    case EVENT_OBJECT_CREATE:
    case EVENT_OBJECT_SHOW:
        if (topLevel) queue(aWindow, WindowChange::appeared);
        break;
    case EVENT_OBJECT_NAMECHANGE:
        if (topLevel) queue(aWindow, WindowChange::retitled);
        break;
    case EVENT_OBJECT_HIDE:  // shown or not matters to a rule of shown windows
    case kEventObjectCloaked:
    case kEventObjectUncloaked:
        if (topLevel) queue(aWindow, WindowChange::changed);
        break;
    case EVENT_OBJECT_PARENTCHANGE:
        // Now a child: as good as closed for the catalogue.
        if (topLevel) {
            queue(aWindow, WindowChange::appeared);
        } else if (IsWindow(aWindow)) {
            queue(aWindow, WindowChange::closed);
        }
        if (isCoreWindow(aWindow)) noteCoreWindowMoved(aWindow, topLevel);
        break;
    case EVENT_OBJECT_DESTROY:
        // Usually gone by the time the event is heard, its parent unknown:
        // report it, the receiver ignores windows it does not know.
        if (topLevel || !IsWindow(aWindow)) queue(aWindow, WindowChange::destroyed);
        // It may have been an app's core window in its frame, which is then
        // the host's: as on a move, the frame is read again. Gone, its class
        // and frame cannot be read: every frame is (frames are few).
        if (!IsWindow(aWindow)) {
            queueEveryFrame();
        } else if (!topLevel && isCoreWindow(aWindow)) {
            noteCoreWindowMoved(aWindow, false);
        }
        break;
    default:
        break;
    }
}

bool Win32Watch::isTopLevel(HWND aWindow, bool aParentMayDiffer) {
    if (!aParentMayDiffer && fTopLevel.count(aWindow) != 0) return true;
    const bool topLevel = GetAncestor(aWindow, GA_PARENT) == fDesktopWindow;
    if (!topLevel) {
        fTopLevel.erase(aWindow);
    } else if (fTopLevel.insert(aWindow).second && fTopLevel.size() > 2 * fTopLevelListed + 256) {
        // Wine announces no destroyed window, so the handles of closed ones
        // would pile up: listed afresh, the set stays as large as the desktop.
        listTopLevelWindows();
    }
    return topLevel;
}

void Win32Watch::listTopLevelWindows() {
    fTopLevel.clear();
    EnumWindows(
        [](HWND aWindow, LPARAM aSet) {
            reinterpret_cast<std::unordered_set<HWND>*>(aSet)->insert(aWindow);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&fTopLevel));
    fTopLevelListed = fTopLevel.size();
}

bool Win32Watch::isCoreWindow(HWND aWindow) {
    wchar_t windowClass[std::size(kCoreWindowClass) + 1];
    const int length = GetClassNameW(aWindow, windowClass, static_cast<int>(std::size(windowClass)));
    return length == static_cast<int>(std::size(kCoreWindowClass)) - 1 &&
           std::wcscmp(windowClass, kCoreWindowClass) == 0;
}

// An app's core window moved into a frame or out of one: the frame's
// executable is the app's or the host's now, read again. Where it came from
// is not told, so when it leaves, every frame is read again (frames are few).
void Win32Watch::noteCoreWindowMoved(HWND aCoreWindow, bool aNowTopLevel) {
    if (!aNowTopLevel) {
        const HWND frame = GetAncestor(aCoreWindow, GA_ROOT);
        if (frame != nullptr && frame != aCoreWindow) queue(frame, WindowChange::changed);
        return;
    }
    queueEveryFrame();
}

void Win32Watch::queueEveryFrame() {
    for (HWND frame = FindWindowExW(nullptr, nullptr, kAppFrameClass, nullptr); frame != nullptr;
         frame = FindWindowExW(nullptr, frame, kAppFrameClass, nullptr)) {
        queue(frame, WindowChange::changed);
    }
}

void Win32Watch::queue(HWND aWindow, WindowChange aChange) {
    fPending.add(WindowEvent{reinterpret_cast<WindowHandle>(aWindow), aChange});
}

// Requests and menu commands the keeper's window took in while messages
// were dispatched.
void Win32Watch::takeKeeperCommands() {
    KeeperWindow* keeper = KeeperWindow::ofThisThread();
    if (keeper == nullptr) return;
    for (const WindowHoldRequest request : keeper->takeHoldRequests()) fPending.holdRequests.push_back(request);
    for (const KeeperCommand command : keeper->takeCommands()) {
        switch (command) {
        case KeeperCommand::reload:
            fPending.reloadRequested = true;
            break;
        case KeeperCommand::stop:
            fPending.stopRequested = true;
            fPending.stopCause = keeper->stopCause();
            break;
        case KeeperCommand::pause:
        case KeeperCommand::resume:
            fPending.pauseRequested = command == KeeperCommand::pause;
            break;
        }
    }
}

void Win32Watch::showState(std::size_t aRules, std::size_t aHeld, bool aPaused) {
    if (KeeperWindow* keeper = KeeperWindow::ofThisThread()) keeper->showState(aRules, aHeld, aPaused);
}

void Win32Watch::armDirectoryChanges(bool aFirstMustWork) {
    fDirectoryChanges.clear();
    fWaitingForADirectory = false;
    std::vector<std::filesystem::path> watched;
    for (std::size_t i = 0; i < fRuleFiles.size(); ++i) {
        std::filesystem::path directory = fRuleFiles[i].parent_path();
        if (directory.empty()) directory = L".";
        DWORD changes = kDirectoryChanges;
        std::error_code error;
        // Not there yet: its nearest parent tells when a directory appears.
        while (!std::filesystem::is_directory(directory, error) && directory.has_relative_path()) {
            directory = directory.parent_path();
            changes = FILE_NOTIFY_CHANGE_DIR_NAME;
        }
        if (std::find(watched.begin(), watched.end(), directory) != watched.end()) continue;
        UniqueChangeNotification notification(FindFirstChangeNotificationW(directory.c_str(), FALSE, changes));
        if (!notification) {
            if (i == 0 && aFirstMustWork) throwLastError("FindFirstChangeNotificationW on the rule file's directory");
            continue;
        }
        fWaitingForADirectory = fWaitingForADirectory || changes != kDirectoryChanges;
        watched.push_back(directory);
        fDirectoryChanges.push_back(std::move(notification));
    }
}

// One wait call per turn tells which of stop, directory and input woke the
// thread: every call is a round trip to the window server (Wine's above all).
bool Win32Watch::rearmDirectoryChanges(std::size_t aSignalled) {
    // A directory that was waited for may be there now: watched from now on.
    if (fWaitingForADirectory) {
        armDirectoryChanges(false);
        return true;
    }
    // Re-armed at once: changes made from now on signal it again.
    if (!FindNextChangeNotification(fDirectoryChanges.at(aSignalled).get())) {
        throwLastError("FindNextChangeNotification");
    }
    return true;
}

WatchReport Win32Watch::wait(std::optional<Clock::time_point> aDeadline) {
    std::vector<HANDLE> wakers{fStopRequests.event()};
    const auto rebuildWakers = [&] {
        wakers.resize(1);
        for (const UniqueChangeNotification& notification : fDirectoryChanges) wakers.push_back(notification.get());
    };
    rebuildWakers();
    for (;;) {
        dispatchWaitingMessages();
        const KeeperWindow* keeper = KeeperWindow::ofThisThread();
        const bool haveEvents = !fPending.windows().empty() || (keeper != nullptr && keeper->hasCommands());
        // With events in hand, only a look at the other wakers.
        const DWORD timeout = haveEvents ? 0 : aDeadline ? millisecondsUntil(*aDeadline) : INFINITE;
        const DWORD woken = MsgWaitForMultipleObjectsEx(static_cast<DWORD>(wakers.size()), wakers.data(), timeout,
                                                        QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_FAILED) throwLastError("MsgWaitForMultipleObjectsEx");
        // Both signalled: the stop is told; the directory stays signalled.
        fPending.stopRequested = woken == WAIT_OBJECT_0;
        if (fPending.stopRequested) fPending.stopCause = u"Ctrl+C, Ctrl+Break or the console closing";
        const bool directoryWoke = woken > WAIT_OBJECT_0 && woken < WAIT_OBJECT_0 + wakers.size();
        fPending.ruleFileTouched = directoryWoke && rearmDirectoryChanges(woken - WAIT_OBJECT_0 - 1);
        if (directoryWoke) rebuildWakers();
        takeKeeperCommands();
        if (fPending.stopRequested || fPending.ruleFileTouched || haveEvents) {
            return std::exchange(fPending, {});
        }
        // Input is dispatched at the top; after a time-out the deadline is
        // checked again there, as the wait may end a little early.
        if (woken == WAIT_TIMEOUT && timeout == 0) return std::exchange(fPending, {});
    }
}

}  // namespace platform::win32
