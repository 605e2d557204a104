// Listening to a desktop: windows that appear, change or close, the rule
// file's directory, and requests to stop, all through one blocking wait.
// Backends wake only when something happens or a deadline the caller set
// passes: nothing here polls.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "platform/desktop.h"

namespace platform {

enum class WindowChange : std::uint8_t {
    appeared,  // created, shown, or newly a top-level window
    changed,   // title, class, tool-window state or owner may differ now
    closed,    // destroyed, or no longer a top-level window
};

struct WindowEvent {
    WindowHandle handle = 0;
    WindowChange change = WindowChange::changed;
    bool operator==(const WindowEvent&) const = default;
};

// What one wait brought. Events are hints: the receiver reads the window's
// facts again, and a window reported as changed may have closed meanwhile.
struct WatchReport {
    std::vector<WindowEvent> windows;
    bool ruleFileTouched = false;  // something in the rule file's directory changed
    bool stopRequested = false;    // interrupt, terminate, console close
};

class DesktopWatch {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~DesktopWatch() = default;

    // Blocks until something happens or, when given, aDeadline passes (then
    // the report is empty). Throws DesktopUnavailable when the desktop is lost.
    virtual WatchReport wait(std::optional<Clock::time_point> aDeadline) = 0;

    // The clock deadlines are measured on.
    virtual Clock::time_point now() const { return Clock::now(); }
};

}  // namespace platform
