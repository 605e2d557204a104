#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/errno_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/standard_streams.h"

namespace platform {

bool occupyMissingStandardStreams() {
    bool outputMissing = false;
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        if (descriptor == STDOUT_FILENO) outputMissing = true;
        // The lowest free descriptor is this one: the lower ones are open.
        constexpr const char* kOpeningNull = "open /dev/null for a closed standard stream";
        posix::UniqueFd opened(open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY));
        if (!opened) posix::throwErrno(kOpeningNull);
        if (opened.get() != descriptor) posix::throwError(EBADF, kOpeningNull);
        opened.release();  // it is the standard stream now
    }
    return outputMissing;
}

}  // namespace platform
