// Lines to standard output as UTF-8 ended by LF, written straight to the file
// descriptor so that every failure (a closed pipe, a full disk) is seen at once.
#include <cerrno>
#include <string>
#include <unistd.h>

#include "platform/line_writer.h"
#include "platform/posix/errno_error.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

constexpr const char* kWhat = "write to standard output";

void writeAll(std::string_view someBytes) {
    std::size_t written = 0;
    while (written < someBytes.size()) {
        const ssize_t chunk = posix::retryInterrupted(
            [&] { return ::write(STDOUT_FILENO, someBytes.data() + written, someBytes.size() - written); });
        if (chunk < 0) posix::throwErrno(kWhat);
        written += static_cast<std::size_t>(chunk);
    }
}

}  // namespace

void StdoutLineWriter::writeLine(std::u16string_view aLine) {
    if (fMissing) posix::throwError(EBADF, kWhat);
    std::string bytes = toUtf8(aLine);
    bytes += '\n';
    writeAll(bytes);
}

void StdoutLineWriter::writeUtf8(std::string_view aBytes) {
    if (fMissing) posix::throwError(EBADF, kWhat);
    writeAll(aBytes);
}

}  // namespace platform
