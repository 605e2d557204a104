// Lines to standard output as UTF-8 ended by LF, written straight to the file
// descriptor so that every failure (a closed pipe, a full disk) is seen at once.
//
// While stop requests are listened for (a keeper), an output nobody reads
// (a stuck journal pipe) must not hold a stop up: each piece is written only
// once the output takes it, and when a stop is pending while it takes nothing,
// this line and every later one are let go; the keeper then sees the stop.
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/line_writer.h"
#include "platform/posix/errno_error.h"
#include "platform/posix/stop_request.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

constexpr const char* kWritingStandardOutput = "write to standard output";

// Waits until standard output takes bytes (true; an error is left for the
// write to report), or a stop is pending while it takes none (false).
bool outputTakesBytes(int aStopDescriptor) {
    pollfd descriptors[2] = {{STDOUT_FILENO, POLLOUT, 0}, {aStopDescriptor, POLLIN, 0}};
    for (;;) {
        if (posix::retryInterrupted([&] { return ::poll(descriptors, 2, -1); }) < 0) return true;
        if (descriptors[0].revents != 0) return true;
        if (descriptors[1].revents != 0) return false;
    }
}

}  // namespace

void StdoutLineWriter::writeAll(std::string_view someBytes) {
    if (fMissing) posix::throwError(EBADF, kWritingStandardOutput);
    std::size_t written = 0;
    while (written < someBytes.size() && !fStopped) {
        std::size_t piece = someBytes.size() - written;
        const int stop = posix::stopRequestDescriptor();
        if (stop >= 0) {
            fStopped = !outputTakesBytes(stop);
            if (fStopped) return;
            // A pipe that shows room takes this much without blocking.
            piece = std::min<std::size_t>(piece, PIPE_BUF);
        }
        const ssize_t chunk =
            posix::retryInterrupted([&] { return ::write(STDOUT_FILENO, someBytes.data() + written, piece); });
        if (chunk < 0) posix::throwErrno(kWritingStandardOutput);
        written += static_cast<std::size_t>(chunk);
    }
}

void StdoutLineWriter::writeLine(std::u16string_view aLine) {
    std::string bytes = toUtf8(aLine);
    bytes += '\n';
    writeAll(bytes);
}

void StdoutLineWriter::writeUtf8(std::string_view aBytes) { writeAll(aBytes); }

}  // namespace platform
