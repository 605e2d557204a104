#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/append_file.h"
#include "platform/posix/errno_error.h"
#include "platform/posix/unique_fd.h"

namespace platform {

struct AppendFile::Handle {
    posix::UniqueFd descriptor;
};

AppendFile::AppendFile(const std::filesystem::path& aFile) : fHandle(std::make_unique<Handle>()) {
    // Only its user reads it: the lines carry other programs' window titles.
    fHandle->descriptor = posix::UniqueFd(posix::retryInterrupted(
        [&] { return ::open(aFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600); }));
    if (!fHandle->descriptor) posix::throwErrno("open " + aFile.string());
}

AppendFile::~AppendFile() = default;
AppendFile::AppendFile(AppendFile&&) noexcept = default;
AppendFile& AppendFile::operator=(AppendFile&&) noexcept = default;

void AppendFile::append(std::string_view someBytes) {
    // O_APPEND puts each write at the end as one step; a short write (a full
    // disk) goes on with the rest.
    while (!someBytes.empty()) {
        const ssize_t written = posix::retryInterrupted(
            [&] { return ::write(fHandle->descriptor.get(), someBytes.data(), someBytes.size()); });
        if (written < 0) posix::throwErrno("write");
        if (written == 0) posix::throwError(EIO, "write");
        someBytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::uintmax_t AppendFile::size() const {
    struct stat status {};
    if (::fstat(fHandle->descriptor.get(), &status) != 0) posix::throwErrno("fstat");
    return static_cast<std::uintmax_t>(status.st_size);
}

}  // namespace platform
