#include <cerrno>
#include <string>
#include <system_error>
#include <unistd.h>

#include "platform/executable_path.h"
#include "platform/text_encoding.h"

namespace platform {

std::u16string executablePath() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) throw std::system_error(errno, std::generic_category(), "readlink /proc/self/exe");
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return fromUtf8(buffer);
        }
        buffer.resize(buffer.size() * 2);  // the path may have been cut
    }
}

bool isPathDelimiter(char16_t aChar) { return aChar == u'/'; }

char16_t pathDelimiter() { return u'/'; }

}  // namespace platform
