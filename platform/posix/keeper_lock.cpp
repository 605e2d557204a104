#include "platform/posix/keeper_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/posix/errno_error.h"

namespace platform::posix {
namespace {

constexpr const char kHexDigits[] = "0123456789ABCDEF";

// Called through syscall(): Debian 12's C library declares these without C linkage.
int openProcessDescriptor(pid_t aProcess) { return static_cast<int>(syscall(SYS_pidfd_open, aProcess, 0)); }
int signalProcessDescriptor(int aProcess, int aSignal) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, aProcess, aSignal, nullptr, 0));
}

// The whole file, as fcntl's record locks describe it.
struct flock wholeFile(short aType) {
    struct flock lock{};
    lock.l_type = aType;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

// Nobody but the user may place a file where the keeper's lock is looked
// for: else another user could name a process for this user's requests.
void checkPrivate(const std::filesystem::path& aDirectory) {
    struct stat status{};
    if (lstat(aDirectory.c_str(), &status) != 0) throwErrno(aDirectory.string());
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
        throwError(EPERM, aDirectory.string() + " is not a directory of this user's alone");
    }
}

// The holder of the file's lock, as the kernel knows it.
std::optional<pid_t> lockHolder(int aFile) {
    struct flock lock = wholeFile(F_WRLCK);
    if (fcntl(aFile, F_GETLK, &lock) != 0) throwErrno("fcntl(F_GETLK) on the keeper's lock file");
    if (lock.l_type == F_UNLCK) return std::nullopt;
    // A holder in another PID namespace shows as 0: it cannot be told anything.
    if (lock.l_pid <= 0) {
        throwError(ESRCH, "the keeper runs where its process cannot be named");
    }
    return lock.l_pid;
}

UniqueFd openLockFileToRead(const KeeperPlace& aPlace) {
    UniqueFd file(open((aPlace.directory / keeperLockName(aPlace.display)).c_str(),
                       O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file && errno != ENOENT && errno != ENOTDIR) throwErrno("the keeper's lock file");
    if (file) checkPrivate(aPlace.directory);
    return file;
}

// Without process descriptors (an old kernel, a sandbox): the lock is
// looked at every few milliseconds instead.
KeeperAnswer signalByProcessId(int aFile, pid_t aProcess, int aSignal, std::chrono::milliseconds aStopWait) {
    if (kill(aProcess, aSignal) != 0) {
        if (errno == ESRCH) return KeeperAnswer::noKeeper;
        throwErrno("kill");
    }
    if (aSignal != SIGTERM) return KeeperAnswer::done;
    const auto deadline = std::chrono::steady_clock::now() + aStopWait;
    while (lockHolder(aFile) == aProcess) {
        if (std::chrono::steady_clock::now() >= deadline) return KeeperAnswer::stillRunning;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return KeeperAnswer::done;
}

}  // namespace

KeeperPlace keeperPlaceOfThisProcess() {
    KeeperPlace place;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && std::filesystem::path(runtime).is_absolute()) {
        place.directory = std::filesystem::path(runtime) / "quelvane";
    } else {
        // The base directory rules' fallback: a directory of the user's own
        // elsewhere (and checked to be so, as /tmp is everybody's).
        place.directory = std::filesystem::temp_directory_path() / ("quelvane-" + std::to_string(geteuid()));
    }
    if (const char* display = std::getenv("DISPLAY")) place.display = display;
    return place;
}

std::string keeperLockName(std::string_view aDisplay) {
    // host:display.screen: the screen is cut off.
    const std::size_t colon = aDisplay.rfind(':');
    if (colon != std::string_view::npos) {
        const std::size_t dot = aDisplay.find('.', colon);
        if (dot != std::string_view::npos) aDisplay = aDisplay.substr(0, dot);
    }
    std::string name = "keeper-";
    for (const char character : aDisplay) {
        const auto byte = static_cast<unsigned char>(character);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '_') {
            name += character;
        } else {
            name += '%';
            name += kHexDigits[byte >> 4];
            name += kHexDigits[byte & 0xF];
        }
    }
    return name + ".lock";
}

namespace {

sigset_t reloadSignal() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGHUP);
    return signals;
}

// SIGHUP blocked while it lives, unless released.
class BlockedReloadSignal {
public:
    BlockedReloadSignal() {
        const sigset_t signals = reloadSignal();
        const int error = pthread_sigmask(SIG_BLOCK, &signals, &fPrevious);
        if (error != 0) throwError(error, "pthread_sigmask");
    }
    ~BlockedReloadSignal() {
        if (!fReleased) pthread_sigmask(SIG_SETMASK, &fPrevious, nullptr);
    }
    BlockedReloadSignal(const BlockedReloadSignal&) = delete;
    BlockedReloadSignal& operator=(const BlockedReloadSignal&) = delete;
    const sigset_t& release() {
        fReleased = true;
        return fPrevious;
    }

private:
    sigset_t fPrevious{};
    bool fReleased = false;
};

}  // namespace

std::unique_ptr<KeeperLock> KeeperLock::acquire(const KeeperPlace& aPlace) {
    // Before the lock: a request may come the moment it is taken.
    BlockedReloadSignal blocked;
    if (mkdir(aPlace.directory.c_str(), 0700) != 0 && errno != EEXIST) throwErrno(aPlace.directory.string());
    checkPrivate(aPlace.directory);
    const std::filesystem::path path = aPlace.directory / keeperLockName(aPlace.display);
    UniqueFd file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file) throwErrno(path.string());
    struct flock lock = wholeFile(F_WRLCK);
    if (retryInterrupted([&] { return fcntl(file.get(), F_SETLK, &lock); }) != 0) {
        if (errno == EACCES || errno == EAGAIN) return nullptr;
        throwErrno("fcntl(F_SETLK) on " + path.string());
    }
    // For people only: requests go to the process the kernel names.
    const std::string processId = std::to_string(getpid()) + "\n";
    if (ftruncate(file.get(), 0) != 0 ||
        pwrite(file.get(), processId.data(), processId.size(), 0) != static_cast<ssize_t>(processId.size())) {
        throwErrno(path.string());
    }
    return std::make_unique<KeeperLock>(std::move(file), blocked.release());
}

KeeperLock::~KeeperLock() {
    // Before the lock goes with the descriptor: no reader sees an old number.
    if (ftruncate(fFile.get(), 0) != 0) {
        // Nothing to do: the number was for people, and the lock goes anyway.
    }
    const sigset_t signals = reloadSignal();
    const timespec now{};
    while (sigtimedwait(&signals, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &fPreviousMask, nullptr);
}

std::optional<pid_t> keeperProcess(const KeeperPlace& aPlace) {
    const UniqueFd file = openLockFileToRead(aPlace);
    if (!file) return std::nullopt;
    return lockHolder(file.get());
}

KeeperAnswer tellKeeper(const KeeperPlace& aPlace, KeeperCommand aCommand, std::chrono::milliseconds aStopWait) {
    int signal = 0;
    switch (aCommand) {
    case KeeperCommand::reload:
        signal = SIGHUP;
        break;
    case KeeperCommand::stop:
        signal = SIGTERM;
        break;
    default:
        throw std::invalid_argument("only reload and stop are sent to a keeper");
    }
    const UniqueFd file = openLockFileToRead(aPlace);
    if (!file) return KeeperAnswer::noKeeper;
    const std::optional<pid_t> holder = lockHolder(file.get());
    if (!holder) return KeeperAnswer::noKeeper;
    // A process descriptor names that process for good, where a number could
    // meanwhile name another; the lock, looked at again, says it is the keeper.
    const UniqueFd process(openProcessDescriptor(*holder));
    if (!process) {
        if (errno == ESRCH) return KeeperAnswer::noKeeper;
        if (errno == ENOSYS || errno == EPERM) return signalByProcessId(file.get(), *holder, signal, aStopWait);
        throwErrno("pidfd_open");
    }
    if (lockHolder(file.get()) != holder) return KeeperAnswer::noKeeper;
    if (signalProcessDescriptor(process.get(), signal) != 0) {
        if (errno == ESRCH) return KeeperAnswer::noKeeper;
        throwErrno("pidfd_send_signal");
    }
    if (aCommand != KeeperCommand::stop) return KeeperAnswer::done;
    // Readable once the process has ended.
    pollfd ended{process.get(), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + aStopWait;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = poll(&ended, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready > 0) return KeeperAnswer::done;
        if (ready == 0) return KeeperAnswer::stillRunning;
        if (errno != EINTR) throwErrno("poll");
    }
}

}  // namespace platform::posix
