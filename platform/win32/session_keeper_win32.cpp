#include "platform/session_keeper.h"
#include "platform/win32/keeper_window.h"

namespace platform {

std::unique_ptr<KeeperClaim> claimKeeper() { return win32::claimKeeper(win32::KeeperNames{}); }

KeeperAnswer tellKeeper(KeeperCommand aCommand, std::chrono::milliseconds aWait) {
    return win32::tellKeeper(win32::KeeperNames{}, aCommand, aWait);
}

KeeperAnswer tellKeeper(WindowHoldRequest aRequest, std::chrono::milliseconds aWait) {
    return win32::tellKeeper(win32::KeeperNames{}, aRequest, aWait);
}

}  // namespace platform
