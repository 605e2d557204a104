// Where a pending stop request shows, for whoever must not hold it up: while
// the stop signals are listened for (StopSignals), the descriptor that is
// readable when one is pending. A write to an output nobody reads waits on it
// too, so that a stop still ends the run.
#pragma once

namespace platform::posix {

// -1 while nothing listens for stop requests.
int stopRequestDescriptor() noexcept;
void setStopRequestDescriptor(int aDescriptor) noexcept;

}  // namespace platform::posix
