// Lines to standard output as UTF-8 ended by LF, written straight to the file
// descriptor so that every failure (a closed pipe, a full disk) is seen at once.
#include <cerrno>
#include <string>
#include <system_error>
#include <unistd.h>

#include "platform/line_writer.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

void writeAll(std::string_view someBytes) {
    std::size_t written = 0;
    while (written < someBytes.size()) {
        const ssize_t chunk = ::write(STDOUT_FILENO, someBytes.data() + written, someBytes.size() - written);
        if (chunk < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "write to standard output");
        }
        written += static_cast<std::size_t>(chunk);
    }
}

}  // namespace

void StdoutLineWriter::writeLine(std::u16string_view aLine) {
    if (fMissing) throw std::system_error(EBADF, std::generic_category(), "write to standard output");
    std::string bytes = toUtf8(aLine);
    bytes += '\n';
    writeAll(bytes);
}

void StdoutLineWriter::writeUtf8(std::string_view aBytes) {
    if (fMissing) throw std::system_error(EBADF, std::generic_category(), "write to standard output");
    writeAll(aBytes);
}

}  // namespace platform
