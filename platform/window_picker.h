// Pointing at a window: the user clicks one, and the backend says which
// top-level window that was, in the same handles the desktop uses. One
// backend per platform (a pointer grab on X11, low-level hooks on Windows)
// and a scripted one for tests; openWindowPicker() picks this platform's.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/desktop.h"

namespace platform {

// The pointer or the keyboard cannot be taken (another program holds it).
class PickUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PickedWindow {
    enum class Outcome : std::uint8_t {
        picked,     // window is the top-level window under the click
        nothing,    // the click was on no window (the desktop's background)
        cancelled,  // Escape or a right click
        timedOut,   // no click within the limit
    };
    Outcome outcome = Outcome::cancelled;
    WindowHandle window = 0;  // only when picked
    bool operator==(const PickedWindow&) const = default;
};

class WindowPicker {
public:
    virtual ~WindowPicker() = default;

    // Waits at most aLimit for a left click and returns the top-level window
    // under it: on X11 the client window, not a window manager's frame; on
    // Windows the top-level ancestor. The click goes to no application.
    // anIsReady runs once the pointer and the keyboard are taken, before the
    // wait: a prompt written then is true. Throws DesktopUnavailable when the
    // desktop cannot be reached, PickUnavailable when the pointer or the
    // keyboard cannot be taken.
    virtual PickedWindow pick(std::chrono::milliseconds aLimit, const std::function<void()>& anIsReady) = 0;
};

// This platform's picker; throws DesktopUnavailable when the desktop cannot
// be reached.
std::unique_ptr<WindowPicker> openWindowPicker();

}  // namespace platform
