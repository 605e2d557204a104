// Listening to a desktop: windows that appear, change or close, the rule
// file's directory, and requests to stop, all through one blocking wait.
// Backends wake only when something happens or a deadline the caller set
// passes: nothing here polls.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/desktop.h"
#include "platform/session_keeper.h"

namespace platform {

enum class WindowChange : std::uint8_t {
    appeared,  // created, shown, or newly a top-level window
    changed,   // title, class, tool-window state or owner may differ now
    retitled,  // the title alone may differ now: what else a window is stays as it was read
    closed,     // no longer a top-level window, or destroyed (a hint: read it again)
    destroyed,  // destroyed for certain: a window that has its handle later is another
    replaced,   // destroyed or closed, and a new window has its handle now (both in one report)
};

struct WindowEvent {
    WindowHandle handle = 0;
    WindowChange change = WindowChange::changed;
    bool operator==(const WindowEvent&) const = default;
};

// What one wait brought. Events are hints: the receiver reads the window's
// facts again, and a window reported as changed may have closed meanwhile.
// A window is in a report once, in the order it was first heard of.
class WatchReport {
public:
    // Folds anEvent into the report. The later kind wins, except that
    // "changed" adds nothing to a window that appeared, closed or was
    // replaced, and "retitled" adds nothing to any other kind; that a window that closed and appeared again (its handle
    // given to a new window at once) is "replaced"; and that a destroy is
    // never lost: what follows it is "replaced" or "destroyed". One that
    // appeared and closed is closed.
    void add(WindowEvent anEvent);

    const std::vector<WindowEvent>& windows() const { return fWindows; }
    // Destroyed, or destroyed and replaced, by what the report holds.
    bool destroys(WindowHandle aHandle) const {
        const auto found = fPlace.find(aHandle);
        if (found == fPlace.end()) return false;
        const WindowChange change = fWindows[found->second].change;
        return change == WindowChange::destroyed || change == WindowChange::replaced;
    }
    bool empty() const {
        return fWindows.empty() && !ruleFileTouched && !stopRequested && !reloadRequested && !pauseRequested &&
               holdRequests.empty();
    }

    bool ruleFileTouched = false;  // something in the rule file's directory changed
    bool stopRequested = false;    // interrupt, terminate, console close, /STOP, the menu's Exit
    std::u16string_view stopCause;  // which of those, as the keeper's last line names it (a literal)
    bool reloadRequested = false;  // SIGHUP, /RELOAD, a second /WATCH, the menu's Reload rules
    std::optional<bool> pauseRequested;  // the menu's Pause (true) or Resume (false), the last chosen
    std::vector<WindowHoldRequest> holdRequests;  // from /RENAME, in the order they came

private:
    std::vector<WindowEvent> fWindows;
    std::unordered_map<WindowHandle, std::size_t> fPlace;  // window -> its event in fWindows
};

inline void WatchReport::add(WindowEvent anEvent) {
    const auto [place, added] = fPlace.try_emplace(anEvent.handle, fWindows.size());
    if (added) {
        fWindows.push_back(anEvent);
        return;
    }
    WindowChange& change = fWindows[place->second].change;
    if (anEvent.change == WindowChange::retitled) return;
    if (anEvent.change == WindowChange::changed) {
        if (change == WindowChange::retitled) change = WindowChange::changed;
        return;
    }
    const bool ended = change == WindowChange::destroyed || change == WindowChange::replaced;
    if (anEvent.change == WindowChange::appeared) {
        change = ended || change == WindowChange::closed ? WindowChange::replaced : WindowChange::appeared;
    } else {
        change = ended ? WindowChange::destroyed : anEvent.change;
    }
}

class DesktopWatch {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~DesktopWatch() = default;

    // Blocks until something happens or, when given, aDeadline passes (then
    // the report is empty). Throws DesktopUnavailable when the desktop is lost.
    virtual WatchReport wait(std::optional<Clock::time_point> aDeadline) = 0;

    // The clock deadlines are measured on.
    virtual Clock::time_point now() const { return Clock::now(); }

    // What this desktop may leave unannounced: a title set without an event
    // (a window that keeps its text itself; Wine announces none), a window
    // closed without one (Wine). What may be missed, the keeper looks at
    // itself, in the held windows alone.
    struct Unannounced {
        bool titles = false;
        bool closes = false;
        bool operator==(const Unannounced&) const = default;
    };
    virtual Unannounced mayLeaveUnannounced() const { return {}; }

    // Whether the window of aHandle was destroyed since the last report, by
    // what the desktop has told already (nothing is waited for): a window read
    // just now by that handle may be a new one that got it, which must not be
    // taken for the one a report named. The news goes into the next report.
    virtual bool destroyedSinceReport(WindowHandle aHandle) {
        static_cast<void>(aHandle);
        return false;
    }

    // What the keeper is doing, for a desktop that shows it (Windows: the
    // tooltip of the keeper's notification-area icon).
    virtual void showState(std::size_t aRules, std::size_t aHeld, bool aPaused) {
        static_cast<void>(aRules);
        static_cast<void>(aHeld);
        static_cast<void>(aPaused);
    }
};

}  // namespace platform
