// Listening to the Win32 desktop: WinEvent hooks for top-level windows that
// appear, change their title or parent, or close; a change notification on
// the directory of each place a rule file may be; console control requests. All of them wake one
// MsgWaitForMultipleObjectsEx, so the thread sleeps until something happens.
#pragma once

#include <windows.h>

#include <filesystem>
#include <unordered_set>
#include <vector>

#include "platform/desktop_watch.h"
#include "platform/win32/console_stop_requests.h"
#include "platform/win32/unique_handle.h"

namespace platform::win32 {

// Out-of-context hooks deliver their events to the thread that set them, while
// it takes its messages: create the watch on the thread that waits on it, one
// watch per thread. Events of every process are heard, this one's included.
class Win32Watch final : public DesktopWatch {
public:
    // someRuleFiles: every place a rule file is looked for; a directory not
    // there yet (%APPDATA%\quelvane before the first rule is written) is
    // waited for on its nearest existing parent.
    explicit Win32Watch(const std::vector<std::filesystem::path>& someRuleFiles);
    ~Win32Watch() override;
    Win32Watch(const Win32Watch&) = delete;
    Win32Watch& operator=(const Win32Watch&) = delete;

    WatchReport wait(std::optional<Clock::time_point> aDeadline) override;
    void showState(std::size_t aRules, std::size_t aHeld, bool aPaused) override;
    Unannounced mayLeaveUnannounced() const override;

private:
    static void CALLBACK onWinEvent(HWINEVENTHOOK aHook, DWORD anEvent, HWND aWindow, LONG anObject, LONG aChild,
                                    DWORD anEventThread, DWORD anEventTime);
    void note(HWND aWindow, DWORD anEvent);
    void queue(HWND aWindow, WindowChange aChange);
    bool isTopLevel(HWND aWindow, bool aParentMayDiffer);
    void listTopLevelWindows();
    static bool isCoreWindow(HWND aWindow);
    void noteCoreWindowMoved(HWND aCoreWindow, bool aNowTopLevel);
    void queueEveryFrame();
    void armDirectoryChanges(bool aFirstMustWork);
    bool rearmDirectoryChanges(std::size_t aSignalled);
    void takeKeeperCommands();

    HWND fDesktopWindow = nullptr;
    ConsoleStopRequests fStopRequests;
    std::vector<std::filesystem::path> fRuleFiles;
    // One per directory watched; those that stand in for a directory not
    // there yet are made again when they fire.
    std::vector<UniqueChangeNotification> fDirectoryChanges;
    bool fWaitingForADirectory = false;
    std::vector<UniqueWinEventHook> fHooks;
    WatchReport fPending;  // the windows heard of since the last report
    bool fUnderWine = false;
    // Windows last seen at the top level: a change of one that cannot have
    // moved it (its title, its showing) needs no parent lookup.
    std::unordered_set<HWND> fTopLevel;
    std::size_t fTopLevelListed = 0;
};

}  // namespace platform::win32
