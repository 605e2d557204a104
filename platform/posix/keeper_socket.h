// The keeper's name in the abstract socket namespace: a name no file cleaner
// can remove (`rm -r` of the runtime directory, a cleaner of /tmp), which
// the kernel frees when the keeper ends, however it ends. The keeper
// listens on it; whoever connects learns from the kernel which process and
// which user listen (SO_PEERCRED).
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/posix/unique_fd.h"

namespace platform::posix {

// The abstract name (without its leading NUL) of aUser's keeper of the
// display known by aDisplayKey; at most 107 bytes, as sockaddr_un allows.
std::string keeperSocketName(uid_t aUser, std::string_view aDisplayKey);

struct SocketPeer {
    pid_t process = 0;
    uid_t user = 0;
};

// Who listens on aName, or nullopt when nobody does.
std::optional<SocketPeer> listenerOf(const std::string& aName);

class KeeperSocket {
public:
    // Listening on aName, or nullptr when something else is bound to it.
    // Throws std::system_error on any other failure.
    static std::unique_ptr<KeeperSocket> bind(const std::string& aName);

    KeeperSocket(UniqueFd aListener, UniqueFd aWakeRead, UniqueFd aWakeWrite);
    ~KeeperSocket();
    KeeperSocket(const KeeperSocket&) = delete;
    KeeperSocket& operator=(const KeeperSocket&) = delete;

private:
    // Takes each connection and closes it at once: a caller only asks who
    // listens, and connections never taken would fill the queue.
    void serve() const;

    UniqueFd fListener;
    UniqueFd fWakeRead;
    UniqueFd fWakeWrite;
    std::thread fServer;
};

}  // namespace platform::posix
