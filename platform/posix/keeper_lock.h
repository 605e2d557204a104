// The keeper of one X display, found through a lock file in the user's
// runtime directory. The keeper holds a write lock (fcntl) on the file: the
// kernel itself names the holding process to whoever asks (F_GETLK), and
// drops the lock when the keeper ends, however it ends. A file left behind by
// a killed keeper is locked by nobody, and so stands in no one's way.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/keeper_socket.h"
#include "platform/posix/unique_fd.h"
#include "platform/session_keeper.h"

namespace platform::posix {

struct KeeperPlace {
    std::filesystem::path directory;  // private to the user: nobody else may create files in it
    std::string display;              // as DISPLAY gives it
    // The abstract socket the keeper also listens on (keeper_socket.h): it
    // stays when the directory is removed. None when empty.
    std::string socketName;
    bool makeParent = false;  // the directory's parent (~/.cache) is made too when missing
};

// This process's: $XDG_RUNTIME_DIR/quelvane when XDG_RUNTIME_DIR is set and
// absolute, else ~/.cache/quelvane (quelvane-UID in the temporary directory
// only for a user without a home directory); $DISPLAY; and the socket named
// after the user and the display.
KeeperPlace keeperPlaceOfThisProcess();

// One key for every spelling of one display: the screen is cut off (":0"
// and ":0.1" are one display), and a display of this machine is ":N"
// however it is written (":0N", "unix:N", "unix/:N", "/tmp/.X11-unix/XN",
// and over TCP "localhost:N", "127.0.0.1:N", "::1:N" and the machine's own
// name). Other hosts keep their name.
std::string keeperDisplayKey(std::string_view aDisplay);

// The lock file's name for aDisplay's key; only letters, digits, '-' and '_'
// are kept as they are, every other byte is written %XX.
std::string keeperLockName(std::string_view aDisplay);

class KeeperLock final : public KeeperClaim {
public:
    // The lock, or nullptr when another process holds it or another of the
    // user's processes listens on the place's socket. Creates the
    // directory when missing. Throws std::system_error when the directory is
    // not the user's alone or the file cannot be locked. While the lock is
    // held SIGHUP is blocked for the calling thread: it asks the keeper to
    // reload (the watch reads it), and must not end it as it would by default.
    static std::unique_ptr<KeeperLock> acquire(const KeeperPlace& aPlace);

    KeeperLock(UniqueFd aFile, std::unique_ptr<KeeperSocket> aSocket, const sigset_t& aPreviousMask)
        : fFile(std::move(aFile)), fSocket(std::move(aSocket)), fPreviousMask(aPreviousMask) {}
    // Empties the file (its process id is for people to read while it
    // runs), forgets a SIGHUP left unread and restores the signal mask.
    ~KeeperLock() override;

private:
    UniqueFd fFile;
    std::unique_ptr<KeeperSocket> fSocket;  // nullptr when the place names none, or another user holds it
    sigset_t fPreviousMask;
};

// The process that holds aPlace's lock, or nullopt when none does: the
// user's process listening on the place's socket, else the holder of the
// lock file. Throws std::system_error, naming the file and what to do, when
// something other than a regular file is in the lock file's place.
std::optional<pid_t> keeperProcess(const KeeperPlace& aPlace);

// Sends aPlace's keeper SIGHUP (reload), SIGTERM (stop), SIGUSR1 (pause) or
// SIGUSR2 (resume), and waits until it has read the signal (noAnswer when
// it is still unread, as a stopped or stuck keeper leaves it) and, after a
// stop, for the process to end: each at most aWait.
KeeperAnswer tellKeeper(const KeeperPlace& aPlace, KeeperCommand aCommand, std::chrono::milliseconds aWait);
// Queues aPlace's keeper the window hold signal with aRequest (window_hold_signal.h)
// and waits, as above, until it has read it.
KeeperAnswer tellKeeper(const KeeperPlace& aPlace, WindowHoldRequest aRequest, std::chrono::milliseconds aWait);

}  // namespace platform::posix
