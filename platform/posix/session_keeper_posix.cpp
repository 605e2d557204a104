#include "platform/posix/keeper_lock.h"
#include "platform/session_keeper.h"

namespace platform {

std::unique_ptr<KeeperClaim> claimKeeper() { return posix::KeeperLock::acquire(posix::keeperPlaceOfThisProcess()); }

KeeperAnswer tellKeeper(KeeperCommand aCommand, std::chrono::milliseconds aStopWait) {
    return posix::tellKeeper(posix::keeperPlaceOfThisProcess(), aCommand, aStopWait);
}

KeeperAnswer tellKeeper(WindowHoldRequest aRequest, std::chrono::milliseconds aWait) {
    return posix::tellKeeper(posix::keeperPlaceOfThisProcess(), aRequest, aWait);
}

}  // namespace platform
