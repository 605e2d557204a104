// The signal that carries a WindowHoldRequest to a keeper: a queued
// real-time signal, so that of several requests none is lost, with the
// window and whether to hold it in the signal's value. The kernel lets only
// the user's own processes (and the administrator's) send it, and tells the
// keeper who did.
#pragma once

#include <signal.h>

#include <cstdint>

#include "platform/session_keeper.h"

namespace platform::posix {

// SIGRTMIN itself is the C library's own.
inline int windowHoldSignal() { return SIGRTMIN + 1; }

inline std::uint64_t windowHoldValue(WindowHoldRequest aRequest) {
    return (static_cast<std::uint64_t>(aRequest.window) << 1) | (aRequest.hold ? 1u : 0u);
}

inline WindowHoldRequest windowHoldRequest(std::uint64_t aValue) {
    return {static_cast<std::uintptr_t>(aValue >> 1), (aValue & 1u) != 0};
}

}  // namespace platform::posix
