// The INI reader off Windows: the whole file read at once (so a file that
// cannot be read is known at open), then parsed like the profile service.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <utility>

#include "platform/ini_file.h"
#include "platform/portable/ini_document.h"
#include "platform/posix/errno_error.h"
#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

using posix::retryInterrupted;
using posix::throwErrno;

std::string readRegularFile(const std::filesystem::path& aPath) {
    // Without blocking, a FIFO with no writer cannot hold the open up (a
    // regular file reads the same either way); what was opened is then looked at through the descriptor, so no other file
    // can take the name's place between the look and the read.
    const posix::UniqueFd file(::open(aPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file) throwErrno("open");
    struct stat facts {};
    if (::fstat(file.get(), &facts) != 0) throwErrno("fstat");
    if (!S_ISREG(facts.st_mode)) throw std::system_error(IniFileError::notARegularFile, "open");
    if (static_cast<std::uintmax_t>(facts.st_size) > kIniFileSizeLimit) {
        throw std::system_error(IniFileError::tooLarge, "open");
    }

    // The file may still grow while it is read: the limit holds for what is read.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(facts.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = retryInterrupted([&] { return ::read(file.get(), buffer, sizeof(buffer)); });
        if (count == 0) break;
        if (count < 0) throwErrno("read");
        if (bytes.size() + static_cast<std::size_t>(count) > kIniFileSizeLimit) {
            throw std::system_error(IniFileError::tooLarge, "read");
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

}  // namespace

std::string readIniFileBytes(const std::filesystem::path& aPath) { return readRegularFile(aPath); }

std::unique_ptr<IniFile> openIniFile(const std::filesystem::path& aPath) {
    std::u16string text;
    {
        const std::string bytes = readRegularFile(aPath);
        text = portable::decodeIniText(bytes);
    }  // the bytes go before the text is parsed
    return portable::iniFileFromText(std::move(text));
}

std::unique_ptr<IniFile> iniFileFromBytes(std::string someBytes) {
    std::u16string text = portable::decodeIniText(someBytes);
    std::string().swap(someBytes);  // the bytes go before the text is parsed
    return portable::iniFileFromText(std::move(text));
}

std::u16string decodeIniFileBytes(std::string_view someBytes) { return portable::decodeIniText(someBytes); }

std::optional<unsigned> iniFileCodePage() { return std::nullopt; }

}  // namespace platform
