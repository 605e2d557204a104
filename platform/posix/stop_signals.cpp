#include "platform/posix/stop_signals.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/errno_error.h"
#include "platform/posix/stop_request.h"

namespace platform::posix {
namespace {

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    sigaddset(&signals, windowHoldSignal());
    return signals;
}

}  // namespace

StopSignals::StopSignals() {
    const sigset_t signals = stopSignals();
    // Blocked before the descriptor exists, so that none is lost in between.
    const int error = pthread_sigmask(SIG_BLOCK, &signals, &fPreviousMask);
    if (error != 0) throwError(error, "pthread_sigmask");
    fDescriptor = UniqueFd(signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!fDescriptor) {
        const int signalfdError = errno;
        pthread_sigmask(SIG_SETMASK, &fPreviousMask, nullptr);
        throwError(signalfdError, "signalfd");
    }
    setStopRequestDescriptor(fDescriptor.get());
}

StopSignals::~StopSignals() {
    setStopRequestDescriptor(-1);
    takePending();
    fDescriptor = UniqueFd();
    // Ignoring a signal discards it if it is pending: one that came after
    // the last read is not delivered when the mask is restored.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // SIGHUP and the pause signals too: their default action would end the process.
    constexpr int kCount = 6;
    struct sigaction previous[kCount] {};
    const int signals[kCount] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, windowHoldSignal()};
    for (int i = 0; i < kCount; ++i) sigaction(signals[i], &ignore, &previous[i]);
    pthread_sigmask(SIG_SETMASK, &fPreviousMask, nullptr);
    if (fStopTaken) return;  // ending on request: they stay ignored
    for (int i = 0; i < kCount; ++i) sigaction(signals[i], &previous[i], nullptr);
}

StopSignals::Pending StopSignals::takePending() {
    Pending pending;
    signalfd_siginfo info;
    while (read(fDescriptor.get(), &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info))) {
        if (static_cast<int>(info.ssi_signo) == windowHoldSignal()) {
            // Only the user's own requests: the kernel lets only them (and
            // the administrator) signal this process, and says who sent it.
            if (info.ssi_uid == geteuid() || info.ssi_uid == getuid()) {
                pending.holds.push_back(windowHoldRequest(info.ssi_ptr));
            }
        } else if (info.ssi_signo == SIGHUP) {
            pending.reload = true;
        } else if (info.ssi_signo == SIGUSR1 || info.ssi_signo == SIGUSR2) {
            pending.pause = info.ssi_signo == SIGUSR1;  // the last one asked wins
        } else if (!pending.stop) {
            pending.stop = true;
            pending.stopSignal = static_cast<int>(info.ssi_signo);
        }
    }
    fStopTaken = fStopTaken || pending.stop;
    return pending;
}

}  // namespace platform::posix
