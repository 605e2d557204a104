// UTF-8 bytes to standard output unchanged, every failure seen at once, as
// the lines are written.
#include <cerrno>
#include <system_error>
#include <unistd.h>

#include "platform/line_writer.h"

namespace platform {

void StdoutLineWriter::writeUtf8(std::string_view aBytes) {
    std::size_t written = 0;
    while (written < aBytes.size()) {
        const ssize_t chunk = ::write(STDOUT_FILENO, aBytes.data() + written, aBytes.size() - written);
        if (chunk < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "write to standard output");
        }
        written += static_cast<std::size_t>(chunk);
    }
}

}  // namespace platform
