#include "platform/posix/bounded_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/errno_error.h"
#include "platform/posix/unique_fd.h"

namespace platform::posix {

BoundedRead readAtMost(const std::filesystem::path& aFile, std::size_t aLimit) {
    const UniqueFd file(open(aFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return {{}, errno};
    BoundedRead read;
    read.bytes.resize(aLimit);
    std::size_t filled = 0;
    while (filled < aLimit) {
        const ssize_t count =
            retryInterrupted([&] { return ::read(file.get(), read.bytes.data() + filled, aLimit - filled); });
        if (count < 0) return {{}, errno};
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    read.bytes.resize(filled);
    return read;
}

}  // namespace platform::posix
