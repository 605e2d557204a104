#include "platform/replace_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <system_error>

#include "platform/portable/link_target.h"
#include "platform/posix/errno_error.h"
#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

void writeAll(int aDescriptor, std::string_view someBytes, const std::string& aName) {
    while (!someBytes.empty()) {
        const ssize_t written =
            posix::retryInterrupted([&] { return ::write(aDescriptor, someBytes.data(), someBytes.size()); });
        if (written < 0) posix::throwErrno("cannot write " + aName);
        someBytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

bool replaceFileWhole(const std::filesystem::path& aPath, std::string_view someBytes, const ReplacementCheck& aCheck) {
    const std::optional<std::filesystem::path> followed = followLinks(aPath);
    if (!followed) posix::throwError(ELOOP, "cannot follow " + aPath.string());
    const std::filesystem::path& target = *followed;
    const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    const posix::UniqueFd file(::mkstemp(temporary.data()));
    if (!file) posix::throwErrno("cannot write in " + directory.string());
    try {
        // The new file has the old one's permissions; a new one what umask allows.
        struct stat old {};
        mode_t mode = 0;
        if (::stat(target.c_str(), &old) == 0) {
            mode = old.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::fchmod(file.get(), mode) != 0) posix::throwErrno("cannot set the permissions of " + temporary);
        writeAll(file.get(), someBytes, temporary);
        if (::fsync(file.get()) != 0) posix::throwErrno("cannot write " + temporary);
        if (aCheck && !aCheck(temporary)) {
            ::unlink(temporary.c_str());
            return false;
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) posix::throwErrno("cannot replace " + target.string());
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    return true;
}

}  // namespace platform
