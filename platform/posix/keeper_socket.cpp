#include "platform/posix/keeper_socket.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/posix/errno_error.h"
#include "platform/posix/hex_digits.h"

namespace platform::posix {
namespace {

// sun_path less the leading NUL of an abstract name.
constexpr std::size_t kLongestName = sizeof(sockaddr_un::sun_path) - 1;

// Stable across runs and builds, unlike std::hash: two processes must agree.
std::uint64_t fnv1a(std::string_view aText) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char character : aText) {
        hash ^= static_cast<unsigned char>(character);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// The address of an abstract name and its length (no terminating NUL).
socklen_t abstractAddress(const std::string& aName, sockaddr_un& anAddress) {
    anAddress = {};
    anAddress.sun_family = AF_UNIX;
    const std::size_t length = std::min(aName.size(), kLongestName);
    std::memcpy(anAddress.sun_path + 1, aName.data(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

UniqueFd streamSocket(int aFlags) {
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | aFlags, 0));
    if (!socket) throwErrno("socket(AF_UNIX)");
    return socket;
}

}  // namespace

std::string keeperSocketName(uid_t aUser, std::string_view aDisplayKey) {
    std::string name = "quelvane/keeper/" + std::to_string(aUser) + "/";
    for (const char character : aDisplayKey) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte > 0x20 && byte < 0x7F && byte != '%') {
            name += character;
        } else {
            name += '%';
            name += kHexDigits[byte >> 4];
            name += kHexDigits[byte & 0xF];
        }
    }
    if (name.size() <= kLongestName) return name;
    // A long host name: its start, then a hash of the whole for the rest.
    std::string hash;
    for (std::uint64_t value = fnv1a(name), i = 0; i < 16; ++i, value >>= 4) hash += kHexDigits[value & 0xF];
    return name.substr(0, kLongestName - hash.size() - 1) + "#" + hash;
}

std::optional<SocketPeer> listenerOf(const std::string& aName) {
    // A queue the listener has not emptied yet is waited for, a moment at
    // most: one that stays full (a keeper stopped by SIGSTOP) is left to the
    // lock file.
    const UniqueFd socket = streamSocket(0);
    const timeval wait{0, 500000};
    if (setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait)) != 0) {
        throwErrno("setsockopt(SO_SNDTIMEO)");
    }
    sockaddr_un address{};
    const socklen_t length = abstractAddress(aName, address);
    if (retryInterrupted([&] { return connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length); }) !=
        0) {
        // Nobody listens; or its queue stayed full.
        if (errno == ECONNREFUSED || errno == ENOENT || errno == EAGAIN || errno == EINPROGRESS) return std::nullopt;
        throwErrno("connect to the keeper's socket");
    }
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        throwErrno("getsockopt(SO_PEERCRED) on the keeper's socket");
    }
    return SocketPeer{credentials.pid, credentials.uid};
}

std::unique_ptr<KeeperSocket> KeeperSocket::bind(const std::string& aName) {
    UniqueFd listener = streamSocket(0);
    sockaddr_un address{};
    const socklen_t length = abstractAddress(aName, address);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        if (errno == EADDRINUSE) return nullptr;
        throwErrno("bind the keeper's socket");
    }
    if (listen(listener.get(), SOMAXCONN) != 0) throwErrno("listen on the keeper's socket");
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0) throwErrno("pipe2");
    return std::make_unique<KeeperSocket>(std::move(listener), UniqueFd(wake[0]), UniqueFd(wake[1]));
}

KeeperSocket::KeeperSocket(UniqueFd aListener, UniqueFd aWakeRead, UniqueFd aWakeWrite)
    : fListener(std::move(aListener)), fWakeRead(std::move(aWakeRead)), fWakeWrite(std::move(aWakeWrite)) {
    // Every signal blocked in the server thread: the keeper's signals (stop,
    // reload) are for the thread that waits for them.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    const int error = pthread_sigmask(SIG_SETMASK, &all, &previous);
    if (error != 0) throwError(error, "pthread_sigmask");
    fServer = std::thread([this] { serve(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

KeeperSocket::~KeeperSocket() {
    const char wake = 0;
    if (write(fWakeWrite.get(), &wake, 1) != 1) {
        // Cannot happen with an empty pipe; the join below would then wait.
    }
    fServer.join();
}

void KeeperSocket::serve() const {
    pollfd ready[2] = {{fListener.get(), POLLIN, 0}, {fWakeRead.get(), POLLIN, 0}};
    for (;;) {
        if (poll(ready, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (ready[1].revents != 0) return;
        const UniqueFd connection(accept4(fListener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    }
}

}  // namespace platform::posix
