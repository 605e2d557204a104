#include "platform/posix/stop_signals.h"

#include <pthread.h>
#include <sys/signalfd.h>

#include <cerrno>

#include "platform/posix/errno_error.h"

namespace platform::posix {
namespace {

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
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
}

StopSignals::~StopSignals() {
    // Read, not left pending: unblocking would otherwise deliver them now.
    takePending();
    fDescriptor = UniqueFd();
    pthread_sigmask(SIG_SETMASK, &fPreviousMask, nullptr);
}

StopSignals::Pending StopSignals::takePending() {
    Pending pending;
    signalfd_siginfo info;
    while (read(fDescriptor.get(), &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info))) {
        (info.ssi_signo == SIGHUP ? pending.reload : pending.stop) = true;
    }
    return pending;
}

}  // namespace platform::posix
