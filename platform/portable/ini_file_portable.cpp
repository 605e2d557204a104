// The INI reader off Windows: the whole file read at once (so a file that
// cannot be read is known at open), then parsed like the profile service.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/ini_file.h"
#include "platform/portable/ini_document.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

// Owns a file descriptor; closes it when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int aDescriptor) noexcept : fDescriptor(aDescriptor) {}
    ~FileDescriptor() noexcept {
        if (fDescriptor >= 0) ::close(fDescriptor);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const noexcept { return fDescriptor; }

private:
    int fDescriptor;
};

std::string readWholeFile(const std::string& aPath) {
    const FileDescriptor file(::open(aPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) throw std::system_error(errno, std::generic_category(), aPath);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof(buffer));
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), aPath);
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

class PortableIniFile final : public IniFile {
public:
    explicit PortableIniFile(std::u16string_view aText) : fDocument(aText) {}

    std::vector<std::u16string> sectionNames() const override { return fDocument.sectionNames(); }

    std::u16string readString(std::u16string_view aSection, std::u16string_view aKey,
                              std::u16string_view aDefault) const override {
        std::u16string result = fDocument.value(aSection, aKey).value_or(std::u16string(aDefault));
        if (result.size() >= kIniValueBuffer) result.resize(kIniValueBuffer - 1);  // as the service's buffer cuts it
        return result;
    }

private:
    portable::IniDocument fDocument;
};

}  // namespace

std::unique_ptr<IniFile> portable::parseIniFile(std::string_view aBytes) {
    return std::make_unique<PortableIniFile>(decodeIniText(aBytes));
}

std::unique_ptr<IniFile> openIniFile(const std::u16string& aPath) { return portable::parseIniFile(readWholeFile(toUtf8(aPath))); }

}  // namespace platform
