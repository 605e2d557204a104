#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/standard_streams.h"

namespace platform {

bool occupyMissingStandardStreams() {
    bool outputMissing = false;
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        if (descriptor == STDOUT_FILENO) outputMissing = true;
        // The lowest free descriptor is this one: the lower ones are open.
        const int opened = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != descriptor) {
            const int error = opened < 0 ? errno : EBADF;
            if (opened >= 0) close(opened);
            throw std::system_error(error, std::generic_category(), "open /dev/null for a closed standard stream");
        }
    }
    return outputMissing;
}

}  // namespace platform
