#include "platform/posix/keeper_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/posix/errno_error.h"
#include "platform/posix/hex_digits.h"
#include "platform/posix/window_hold_signal.h"

namespace platform::posix {
namespace {

// Called through syscall(): Debian 12's C library declares these without C linkage.
int openProcessDescriptor(pid_t aProcess) { return static_cast<int>(syscall(SYS_pidfd_open, aProcess, 0)); }
// With aValue, queued as sigqueue queues it, the value the keeper reads.
int signalProcessDescriptor(int aProcess, int aSignal, std::optional<std::uint64_t> aValue) {
    if (!aValue) return static_cast<int>(syscall(SYS_pidfd_send_signal, aProcess, aSignal, nullptr, 0));
    siginfo_t info{};
    info.si_signo = aSignal;
    info.si_code = SI_QUEUE;
    info.si_pid = getpid();
    info.si_uid = getuid();
    info.si_value.sival_ptr = reinterpret_cast<void*>(static_cast<std::uintptr_t>(*aValue));
    return static_cast<int>(syscall(SYS_pidfd_send_signal, aProcess, aSignal, &info, 0));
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

// What is in the lock file's place when it is not a regular file.
const char* kindOf(const std::filesystem::path& aPath) {
    struct stat status{};
    if (lstat(aPath.c_str(), &status) != 0) return "something other than a regular file";
    if (S_ISFIFO(status.st_mode)) return "a FIFO";
    if (S_ISSOCK(status.st_mode)) return "a socket";
    if (S_ISLNK(status.st_mode)) return "a symbolic link";
    if (S_ISDIR(status.st_mode)) return "a directory";
    if (S_ISREG(status.st_mode)) return "a regular file";
    return "a device";
}

// The message says it all: no error text of the system's is added to it.
class InTheWayCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "keeper lock"; }
    std::string message(int) const override { return "remove it, then try again"; }
};

[[noreturn]] void throwInTheWay(const std::filesystem::path& aPath) {
    static const InTheWayCategory category;
    throw std::system_error(EEXIST, category,
                            aPath.string() + " is " + kindOf(aPath) + ", where the keeper's lock file belongs");
}

// Non-blocking (a FIFO would hold the open for ever), no link followed,
// and a regular file or nothing.
UniqueFd openLockFile(const std::filesystem::path& aPath, int aFlags) {
    UniqueFd file(open(aPath.c_str(), aFlags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!file) {
        if (errno == ELOOP || errno == ENXIO || errno == EISDIR) throwInTheWay(aPath);
        return file;
    }
    struct stat status{};
    if (fstat(file.get(), &status) != 0) throwErrno(aPath.string());
    if (!S_ISREG(status.st_mode)) throwInTheWay(aPath);
    return file;
}

UniqueFd openLockFileToRead(const KeeperPlace& aPlace) {
    const std::filesystem::path path = aPlace.directory / keeperLockName(aPlace.display);
    UniqueFd file = openLockFile(path, O_RDONLY);
    if (!file && errno != ENOENT && errno != ENOTDIR) throwErrno(path.string());
    if (file) checkPrivate(aPlace.directory);
    return file;
}

// The user's process listening on aPlace's socket.
std::optional<pid_t> socketKeeper(const KeeperPlace& aPlace) {
    if (aPlace.socketName.empty()) return std::nullopt;
    const std::optional<SocketPeer> peer = listenerOf(aPlace.socketName);
    // Another user's process on the name is no keeper of this user's.
    if (!peer || peer->user != geteuid() || peer->process <= 0) return std::nullopt;
    return peer->process;
}

// The keeper as it is now: the socket's, else the lock file's.
std::optional<pid_t> currentKeeper(const KeeperPlace& aPlace) {
    if (const std::optional<pid_t> listening = socketKeeper(aPlace)) return listening;
    const UniqueFd file = openLockFileToRead(aPlace);
    if (!file) return std::nullopt;
    return lockHolder(file.get());
}

// Whether aSignal, sent to aProcess as a whole, still waits there unread:
// the keeper reads its requests as they come, so one left waiting means it
// does not answer (stopped, or stuck). nullopt when it cannot be told (no
// /proc, or the process has gone).
std::optional<bool> signalWaiting(pid_t aProcess, int aSignal) {
    std::ifstream status("/proc/" + std::to_string(aProcess) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("ShdPnd:")) continue;
        errno = 0;
        char* end = nullptr;
        const unsigned long long waiting = std::strtoull(line.c_str() + 7, &end, 16);
        if (errno != 0 || end == line.c_str() + 7) return std::nullopt;
        return ((waiting >> (aSignal - 1)) & 1u) != 0;
    }
    return std::nullopt;
}

// Waits until aProcess has read aSignal, at most aWait. The kernel tells no
// one when a signal is read: looked at every few milliseconds, and at once
// when aProcessDescriptor (or -1) says the process has ended.
KeeperAnswer waitUntilTaken(pid_t aProcess, int aProcessDescriptor, int aSignal, std::chrono::milliseconds aWait) {
    const auto deadline = std::chrono::steady_clock::now() + aWait;
    for (;;) {
        const std::optional<bool> waiting = signalWaiting(aProcess, aSignal);
        if (!waiting || !*waiting) return KeeperAnswer::done;
        if (std::chrono::steady_clock::now() >= deadline) return KeeperAnswer::noAnswer;
        if (aProcessDescriptor >= 0) {
            pollfd ended{aProcessDescriptor, POLLIN, 0};
            if (poll(&ended, 1, 10) > 0) return KeeperAnswer::noKeeper;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

// A stop not ended within the wait: taken (stillRunning), or never read.
KeeperAnswer notEnded(pid_t aProcess) {
    const std::optional<bool> waiting = signalWaiting(aProcess, SIGTERM);
    return waiting && *waiting ? KeeperAnswer::noAnswer : KeeperAnswer::stillRunning;
}

// Without process descriptors (an old kernel, a sandbox): the lock is
// looked at every few milliseconds instead.
KeeperAnswer signalByProcessId(const KeeperPlace& aPlace, pid_t aProcess, int aSignal,
                               std::optional<std::uint64_t> aValue, std::chrono::milliseconds aWait) {
    sigval value{};
    value.sival_ptr = reinterpret_cast<void*>(static_cast<std::uintptr_t>(aValue.value_or(0)));
    if ((aValue ? sigqueue(aProcess, aSignal, value) : kill(aProcess, aSignal)) != 0) {
        if (errno == ESRCH) return KeeperAnswer::noKeeper;
        throwErrno("kill");
    }
    if (aSignal != SIGTERM) return waitUntilTaken(aProcess, -1, aSignal, aWait);
    const auto deadline = std::chrono::steady_clock::now() + aWait;
    while (currentKeeper(aPlace) == aProcess) {
        if (std::chrono::steady_clock::now() >= deadline) return notEnded(aProcess);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return KeeperAnswer::done;
}

}  // namespace

namespace {

// $HOME when it is an absolute path, else the user's home in the password database.
std::optional<std::filesystem::path> homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && std::filesystem::path(home).is_absolute()) return std::filesystem::path(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || !std::filesystem::path(found->pw_dir).is_absolute()) {
        return std::nullopt;
    }
    return std::filesystem::path(found->pw_dir);
}

}  // namespace

KeeperPlace keeperPlaceOfThisProcess() {
    KeeperPlace place;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && std::filesystem::path(runtime).is_absolute()) {
        place.directory = std::filesystem::path(runtime) / "quelvane";
    } else if (const std::optional<std::filesystem::path> home = homeDirectory()) {
        // The base directory rules' fallback: a directory of the user's own
        // elsewhere. Under the home directory nobody else can make it first,
        // as anybody can in the shared temporary directory.
        place.directory = *home / ".cache" / "quelvane";
        place.makeParent = true;
    } else {
        // No home at all: the temporary directory, checked to be the user's alone.
        place.directory = std::filesystem::temp_directory_path() / ("quelvane-" + std::to_string(geteuid()));
    }
    if (const char* display = std::getenv("DISPLAY")) place.display = display;
    place.socketName = keeperSocketName(geteuid(), keeperDisplayKey(place.display));
    return place;
}

namespace {

// The decimal number that is all of aText, without leading zeros.
std::optional<std::string> number(std::string_view aText) {
    if (aText.empty() || aText.size() > 9) return std::nullopt;
    for (const char character : aText) {
        if (character < '0' || character > '9') return std::nullopt;
    }
    const std::size_t first = aText.find_first_not_of('0');
    return std::string(first == std::string_view::npos ? "0" : aText.substr(first));
}

// aText less a ".screen" at its end, when there is one.
std::string_view withoutScreen(std::string_view aText) {
    const std::size_t dot = aText.rfind('.');
    if (dot != std::string_view::npos && number(aText.substr(dot + 1))) return aText.substr(0, dot);
    return aText;
}

constexpr std::string_view kLocalSockets = "/tmp/.X11-unix/X";

bool equalIgnoringAsciiCase(std::string_view aLeft, std::string_view aRight) {
    if (aLeft.size() != aRight.size()) return false;
    for (std::size_t i = 0; i < aLeft.size(); ++i) {
        const auto lower = [](char aCharacter) {
            return aCharacter >= 'A' && aCharacter <= 'Z' ? static_cast<char>(aCharacter - 'A' + 'a') : aCharacter;
        };
        if (lower(aLeft[i]) != lower(aRight[i])) return false;
    }
    return true;
}

// The host part of a display name that reaches a server on this machine:
// none or the local socket, and over TCP the loopback addresses and the
// machine's own name (an X server on this machine listens on all of them).
bool isThisMachine(std::string_view aHost) {
    for (const std::string_view protocol : {"unix/", "tcp/", "inet/", "inet6/"}) {
        if (aHost.starts_with(protocol)) {
            aHost.remove_prefix(protocol.size());
            break;
        }
    }
    if (aHost.empty() || aHost == "unix") return true;
    if (equalIgnoringAsciiCase(aHost, "localhost") || aHost == "127.0.0.1" || aHost == "::1") return true;
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) return false;
    return name[0] != '\0' && equalIgnoringAsciiCase(aHost, name);
}

}  // namespace

std::string keeperDisplayKey(std::string_view aDisplay) {
    // The socket's own path, as XCB takes it: /tmp/.X11-unix/XN[.S] or
    // /tmp/.X11-unix/XN:N[.S].
    if (aDisplay.substr(0, kLocalSockets.size()) == kLocalSockets) {
        std::string_view rest = withoutScreen(aDisplay.substr(kLocalSockets.size()));
        rest = rest.substr(0, rest.find(':'));
        if (const std::optional<std::string> display = number(rest)) return ":" + *display;
    }
    // [protocol/][host]:display[.screen]
    const std::size_t colon = aDisplay.rfind(':');
    if (colon == std::string_view::npos) return std::string(aDisplay);
    const std::string_view host = aDisplay.substr(0, colon);
    const std::optional<std::string> display = number(withoutScreen(aDisplay.substr(colon + 1)));
    if (!display) return std::string(aDisplay);
    if (isThisMachine(host)) return ":" + *display;
    return std::string(host) + ":" + *display;
}

std::string keeperLockName(std::string_view aDisplay) {
    std::string name = "keeper-";
    for (const char character : keeperDisplayKey(aDisplay)) {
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
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    sigaddset(&signals, windowHoldSignal());
    return signals;
}

// SIGHUP, SIGUSR1, SIGUSR2 and the window hold signal (reload, pause, resume, hold) blocked while it lives, unless released.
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
    // The socket first: it stays when the lock file is removed, and so finds
    // a keeper whose file is gone. Another user's process on its name cannot
    // keep this user's keeper out: the lock file alone guards it then.
    std::unique_ptr<KeeperSocket> socket;
    if (!aPlace.socketName.empty()) {
        socket = KeeperSocket::bind(aPlace.socketName);
        if (!socket && socketKeeper(aPlace)) return nullptr;
    }
    if (aPlace.makeParent && mkdir(aPlace.directory.parent_path().c_str(), 0700) != 0 && errno != EEXIST) {
        throwErrno(aPlace.directory.parent_path().string());
    }
    if (mkdir(aPlace.directory.c_str(), 0700) != 0 && errno != EEXIST) throwErrno(aPlace.directory.string());
    checkPrivate(aPlace.directory);
    const std::filesystem::path path = aPlace.directory / keeperLockName(aPlace.display);
    UniqueFd file = openLockFile(path, O_RDWR | O_CREAT);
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
    return std::make_unique<KeeperLock>(std::move(file), std::move(socket), blocked.release());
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

std::optional<pid_t> keeperProcess(const KeeperPlace& aPlace) { return currentKeeper(aPlace); }

namespace {

// Sends aPlace's keeper aSignal, with aValue when given, and waits as
// tellKeeper says; for SIGTERM, until the keeper has ended.
KeeperAnswer signalKeeper(const KeeperPlace& aPlace, int aSignal, std::optional<std::uint64_t> aValue,
                          std::chrono::milliseconds aWait) {
    const std::optional<pid_t> holder = currentKeeper(aPlace);
    if (!holder) return KeeperAnswer::noKeeper;
    // A process descriptor names that process for good, where a number could
    // meanwhile name another; looked at again, the keeper is still that process.
    const UniqueFd process(openProcessDescriptor(*holder));
    if (!process) {
        if (errno == ESRCH) return KeeperAnswer::noKeeper;
        if (errno == ENOSYS || errno == EPERM) return signalByProcessId(aPlace, *holder, aSignal, aValue, aWait);
        throwErrno("pidfd_open");
    }
    if (currentKeeper(aPlace) != holder) return KeeperAnswer::noKeeper;
    if (signalProcessDescriptor(process.get(), aSignal, aValue) != 0) {
        if (errno == ESRCH) return KeeperAnswer::noKeeper;
        throwErrno("pidfd_send_signal");
    }
    if (aSignal != SIGTERM) return waitUntilTaken(*holder, process.get(), aSignal, aWait);
    // Readable once the process has ended.
    pollfd ended{process.get(), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + aWait;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = poll(&ended, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready > 0) return KeeperAnswer::done;
        if (ready == 0) return notEnded(*holder);
        if (errno != EINTR) throwErrno("poll");
    }
}

}  // namespace

KeeperAnswer tellKeeper(const KeeperPlace& aPlace, WindowHoldRequest aRequest, std::chrono::milliseconds aWait) {
    return signalKeeper(aPlace, windowHoldSignal(), windowHoldValue(aRequest), aWait);
}

KeeperAnswer tellKeeper(const KeeperPlace& aPlace, KeeperCommand aCommand, std::chrono::milliseconds aWait) {
    int signal = 0;
    switch (aCommand) {
    case KeeperCommand::reload:
        signal = SIGHUP;
        break;
    case KeeperCommand::stop:
        signal = SIGTERM;
        break;
    case KeeperCommand::pause:
        signal = SIGUSR1;
        break;
    case KeeperCommand::resume:
        signal = SIGUSR2;
        break;
    }
    return signalKeeper(aPlace, signal, std::nullopt, aWait);
}

}  // namespace platform::posix
