#include "platform/posix/procfs_snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string_view>

#include "platform/posix/bounded_read.h"
#include "platform/text_encoding.h"

namespace platform::posix {
namespace {

// The kernel keeps a process's name (comm) in 16 bytes with the terminator,
// so a name of this length may have been cut from a longer one.
constexpr std::size_t kCommLength = 15;
// Enough for any path the kernel executes (PATH_MAX).
constexpr std::size_t kMaxArgumentLength = 4096;

// At most aLimit bytes of aFile; nullopt when it cannot be read.
std::optional<std::string> readUpTo(const std::filesystem::path& aFile, std::size_t aLimit) {
    BoundedRead read = readAtMost(aFile, aLimit);
    if (read.error != 0) return std::nullopt;
    return std::move(read.bytes);
}

std::string_view fileNameOf(std::string_view aPath) { return aPath.substr(aPath.rfind('/') + 1); }

// The file name of the process's first argument, empty when it cannot be had whole.
std::string firstArgumentFileName(const std::filesystem::path& aProcessDirectory) {
    const std::optional<std::string> arguments = readUpTo(aProcessDirectory / "cmdline", kMaxArgumentLength + 1);
    if (!arguments) return {};
    const std::size_t end = arguments->find('\0');
    if (end == std::string::npos && arguments->size() > kMaxArgumentLength) return {};
    return std::string(fileNameOf(std::string_view(*arguments).substr(0, end)));
}

}  // namespace

std::string exeFileNameIn(const std::filesystem::path& aProcessDirectory) {
    char target[4096];
    const ssize_t length = readlink((aProcessDirectory / "exe").c_str(), target, sizeof(target));
    if (length > 0 && static_cast<std::size_t>(length) < sizeof(target)) {
        std::string_view path(target, static_cast<std::size_t>(length));
        constexpr std::string_view kDeleted = " (deleted)";  // the executable was replaced while running
        if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
        return std::string(fileNameOf(path));
    }
    // Another user's process: its exe link cannot be read. Its name (comm) can,
    // but that is cut to 15 bytes and the process may set it to anything; the
    // first argument is whole but just as free. Each vouches for the other only
    // when they agree: comm is the argument's file name, or its first 15 bytes.
    std::optional<std::string> comm = readUpTo(aProcessDirectory / "comm", kCommLength + 2);
    if (!comm) return {};
    if (comm->ends_with('\n')) comm->pop_back();
    if (comm->empty()) return {};
    std::string argumentName = firstArgumentFileName(aProcessDirectory);
    const bool agree = comm->size() >= kCommLength ? argumentName.starts_with(*comm) : argumentName == *comm;
    return agree ? argumentName : std::string();
}

std::u16string ProcfsSnapshot::exeNameOf(ProcessId aProcessId) const {
    if (aProcessId == 0) return {};
    const auto known = fKnown.find(aProcessId);
    if (known != fKnown.end()) return known->second;
    return fKnown.emplace(aProcessId, fromUtf8(exeFileNameIn(fProcRoot / std::to_string(aProcessId)))).first->second;
}

}  // namespace platform::posix
