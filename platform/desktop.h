// The narrow seam between the tool and a desktop: the window and process
// services the catalogue and the renaming need, and nothing more.
// One backend per platform (Win32, X11, and an in-memory desktop for tests);
// openDesktop() in desktop_selection.h is the one place that picks one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

// The desktop cannot be reached, or was lost during the run. The message says
// which desktop and why; the run must end with it, never go on as if the
// desktop were empty. Backends throw it from any operation.
class DesktopUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using WindowHandle = std::uintptr_t;
using ProcessId = std::uint32_t;

// Style bits the catalogue filters on, with their Win32 values.
inline constexpr std::uint32_t kChildWindowStyle = 0x40000000;     // WS_CHILD
inline constexpr std::uint32_t kToolWindowExStyle = 0x00000080;    // WS_EX_TOOLWINDOW

// Window texts are read through a buffer of this many UTF-16 units, so at
// most kWindowTextBuffer - 1 of them are kept.
inline constexpr std::size_t kWindowTextBuffer = 256;

struct WindowInfo {
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
};

// The processes of the system at one moment.
class ProcessSnapshot {
public:
    virtual ~ProcessSnapshot() = default;
    // File name (no directory) of the process's executable, empty when the
    // process is not in the snapshot.
    virtual std::u16string exeNameOf(ProcessId aProcessId) const = 0;
};

class Desktop {
public:
    using WindowVisitor = std::function<void(WindowHandle)>;

    virtual ~Desktop() = default;

    // Calls aVisitor once for every top-level window of the current desktop,
    // synchronously, before returning.
    virtual void enumerateWindows(const WindowVisitor& aVisitor) = 0;

    // Style and extended style; nullopt when the window cannot be read
    // (it has vanished).
    virtual std::optional<WindowInfo> windowInfo(WindowHandle aHandle) = 0;

    // Title text, at most kWindowTextBuffer - 1 units; empty when it has none
    // or cannot be read.
    virtual std::u16string windowText(WindowHandle aHandle) = 0;

    // Class name, at most kWindowTextBuffer - 1 units; nullopt when it cannot
    // be read (every live window has a class).
    virtual std::optional<std::u16string> className(WindowHandle aHandle) = 0;

    // Id of the process that created the window (0 when unknown); nullopt
    // when the window is gone.
    virtual std::optional<ProcessId> windowProcessId(WindowHandle aHandle) = 0;

    // The system's processes now; nullptr when no snapshot can be taken.
    virtual std::unique_ptr<ProcessSnapshot> snapshotProcesses() = 0;

    // Gives the window a new title. Returns nullopt on success, otherwise the
    // platform's error code (which may be 0 when the platform gave none).
    virtual std::optional<std::uint32_t> setWindowText(WindowHandle aHandle, const std::u16string& aText) = 0;
};

}  // namespace platform
