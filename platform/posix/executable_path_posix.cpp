#include <string>
#include <unistd.h>

#include "platform/executable_path.h"
#include "platform/posix/errno_error.h"

namespace platform {

std::filesystem::path executablePath() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) posix::throwErrno("readlink /proc/self/exe");
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return std::filesystem::path(std::move(buffer));
        }
        buffer.resize(buffer.size() * 2);  // the path may have been cut
    }
}

}  // namespace platform
