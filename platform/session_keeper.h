// One keeper of titles per user session: the claim a running /WATCH holds,
// and the requests another process sends it. On POSIX a session is the
// user's X display; on Windows the logon session.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace platform {

// What a running keeper is asked to do, by another process or by its own
// notification-area menu.
enum class KeeperCommand : std::uint8_t {
    reload,  // read the rule file again, as after a save
    stop,    // end with status 0, every line written
    pause,   // hold and rename nothing until resumed
    resume,
};

// While it lives, this process is the session's keeper. The system drops it
// with the process, however that ends: a keeper killed hard leaves nothing
// that stands in the next one's way.
class KeeperClaim {
public:
    virtual ~KeeperClaim() = default;
};

// The claim, or nullptr when another keeper runs in this session already.
// Throws std::system_error when it cannot be found out.
std::unique_ptr<KeeperClaim> claimKeeper();

enum class KeeperAnswer : std::uint8_t {
    noKeeper,      // none runs in this session
    done,          // told, and it took the request; after a stop, it has ended
    stillRunning,  // took the request to stop, but had not ended within the wait
    noAnswer,      // runs, but did not take the request within the wait (stopped, or stuck)
};

// How long a request waits for the keeper to take it, and a stop for the
// keeper to end.
inline constexpr std::chrono::milliseconds kKeeperStopWait{5000};

// A window /RENAME gave a title that no rule can give it again (a twin that
// nothing tells apart from the others): the keeper holds it at the title its
// title record names for as long as it is open, or lets it go and gives it
// its own title back. Only the window's handle travels; its title is on the
// record /RENAME left on it first.
struct WindowHoldRequest {
    std::uintptr_t window = 0;
    bool hold = true;  // false: let it go
    bool operator==(const WindowHoldRequest&) const = default;
};

// Asks this session's keeper to reload, stop, pause or resume, and waits
// until it has taken the request, and for a stop until it has ended: each
// at most aWait.
// Throws std::system_error when the keeper cannot be reached though it runs.
KeeperAnswer tellKeeper(KeeperCommand aCommand, std::chrono::milliseconds aWait = kKeeperStopWait);
// The same for one window: done once the keeper has taken the request.
KeeperAnswer tellKeeper(WindowHoldRequest aRequest, std::chrono::milliseconds aWait = kKeeperStopWait);

}  // namespace platform
