// SIGINT and SIGTERM, and SIGHUP (read the rule file again, as daemons do),
// as a descriptor to wait on: while the object lives they
// are blocked for the calling thread, so they no longer end the process but
// queue up to be read, and the descriptor is the stop request descriptor
// (stop_request.h). The tool is single-threaded; in a program with more
// threads, every thread must block them too.
//
// When it goes, a stop that came after the last read neither ends the process
// by the signal nor is delivered: the signals are ignored while the mask is
// restored. Once a stop has been taken they stay ignored: the process is
// ending on request, and a second request must not cut that short.
#pragma once

#include <optional>

#include <signal.h>

#include <cstdint>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "platform/posix/window_hold_signal.h"

namespace platform::posix {

class StopSignals {
public:
    // Throws std::system_error when the signals cannot be redirected.
    StopSignals();
    // Forgets what is still pending and restores the previous signal mask.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    int descriptor() const noexcept { return fDescriptor.get(); }
    struct Pending {
        bool stop = false;
        int stopSignal = 0;  // SIGINT or SIGTERM: the first that asked
        bool reload = false;
        std::optional<bool> pause;  // SIGUSR1 pauses (true), SIGUSR2 resumes (false)
        // windowHoldSignal() from the user's own processes, in the order sent.
        std::vector<WindowHoldRequest> holds;
    };
    // Reads every pending signal.
    Pending takePending();

private:
    sigset_t fPreviousMask{};
    UniqueFd fDescriptor;
    bool fStopTaken = false;
};

}  // namespace platform::posix
