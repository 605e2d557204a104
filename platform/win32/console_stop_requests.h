// Ctrl+C, Ctrl+Break and closing the console, turned into an event object
// that a wait can include. (Log-off and shut-down reach a console program
// this way only while it has not loaded user32, which a desktop tool always has.)
#pragma once

#include <windows.h>

#include <chrono>

namespace platform::win32 {

// While an object lives, console control requests set its event instead of
// ending the process. The system ends the process as soon as the handler
// returns from a close, so then the handler holds on until the object is
// destroyed (the run has written its last lines), for at most kCloseGrace,
// and for the rest of it lets the process end by itself, with its own status.
// One object at a time per process.
class ConsoleStopRequests {
public:
    // Within the 5 s Windows gives a console program before ending it.
    static constexpr std::chrono::milliseconds kCloseGrace{4000};

    ConsoleStopRequests();
    ~ConsoleStopRequests();
    ConsoleStopRequests(const ConsoleStopRequests&) = delete;
    ConsoleStopRequests& operator=(const ConsoleStopRequests&) = delete;

    // Signalled from the first request on, and stays so.
    HANDLE event() const;
};

}  // namespace platform::win32
