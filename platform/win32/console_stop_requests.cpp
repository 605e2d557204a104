#include "platform/win32/console_stop_requests.h"

#include <atomic>
#include <stdexcept>

#include "platform/win32/last_error.h"
#include "platform/win32/unique_handle.h"

namespace platform::win32 {
namespace {

// The handler is a plain function run on a thread of the system's, and may
// still be running when the object goes: the events it uses live as long as
// the process.
struct StopEvents {
    UniqueHandle requested{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle released{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    StopEvents() {
        if (!requested || !released) throwLastError("CreateEventW");
    }
};

StopEvents& stopEvents() {
    static StopEvents events;
    return events;
}

std::atomic<bool> gInstalled{false};

BOOL WINAPI onConsoleControl(DWORD aControl) {
    StopEvents& events = stopEvents();
    SetEvent(events.requested.get());
    if (aControl == CTRL_C_EVENT || aControl == CTRL_BREAK_EVENT) return TRUE;
    // A close (or log-off, shut-down): returning ends the process, lines unwritten.
    const DWORD grace = static_cast<DWORD>(ConsoleStopRequests::kCloseGrace.count());
    const ULONGLONG started = GetTickCount64();
    if (WaitForSingleObject(events.released.get(), grace) == WAIT_OBJECT_0) {
        // The run is done and its process about to end on its own, with its
        // own exit status; wait out the rest of the grace rather than race it.
        const ULONGLONG spent = GetTickCount64() - started;
        if (spent < grace) Sleep(static_cast<DWORD>(grace - spent));
    }
    return TRUE;
}

}  // namespace

ConsoleStopRequests::ConsoleStopRequests() {
    StopEvents& events = stopEvents();
    if (gInstalled.exchange(true)) throw std::logic_error("console stop requests are already being taken");
    ResetEvent(events.requested.get());
    ResetEvent(events.released.get());
    if (!SetConsoleCtrlHandler(onConsoleControl, TRUE)) {
        gInstalled = false;
        throwLastError("SetConsoleCtrlHandler");
    }
}

ConsoleStopRequests::~ConsoleStopRequests() {
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    SetEvent(stopEvents().released.get());
    gInstalled = false;
}

HANDLE ConsoleStopRequests::event() const { return stopEvents().requested.get(); }

}  // namespace platform::win32
