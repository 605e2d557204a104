// The INI reader on Windows: the profile-string service itself.
#include <windows.h>

#include <cstdint>
#include <system_error>

#include "platform/ini_file.h"
#include "platform/win32/last_error.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

class ProfileIniFile final : public IniFile {
public:
    explicit ProfileIniFile(std::wstring aPath) : fPath(std::move(aPath)) {}

    std::vector<std::u16string> sectionNames() const override {
        // The names come back as a list of NUL-ended strings; a full buffer
        // means it was cut, so read again with a larger one.
        std::wstring buffer(4096, L'\0');
        DWORD length = 0;
        for (;;) {
            length = GetPrivateProfileSectionNamesW(buffer.data(), static_cast<DWORD>(buffer.size()), fPath.c_str());
            if (length + 2 < buffer.size()) break;
            buffer.resize(buffer.size() * 2);
        }
        std::vector<std::u16string> names;
        for (std::size_t start = 0; start < length;) {
            const std::size_t end = buffer.find(L'\0', start);
            if (end == start || end == std::wstring::npos) break;
            names.push_back(win32::fromWide(buffer.data() + start, end - start));
            start = end + 1;
        }
        return names;
    }

    std::u16string readString(std::u16string_view aSection, std::u16string_view aKey,
                              std::u16string_view aDefault) const override {
        wchar_t buffer[kIniValueBuffer];
        const DWORD length =
            GetPrivateProfileStringW(win32::toWide(aSection).c_str(), win32::toWide(aKey).c_str(),
                                     win32::toWide(aDefault).c_str(), buffer, kIniValueBuffer, fPath.c_str());
        return win32::fromWide(buffer, length);
    }

private:
    std::wstring fPath;
};

// Opens the file at aPath for reading, once it is known to be a regular file
// of at most kIniFileSizeLimit bytes; anOutSize gets its size.
win32::UniqueHandle openCheckedFile(const std::wstring& aPath, std::uint64_t& anOutSize) {
    win32::UniqueHandle file(CreateFileW(aPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) win32::throwLastError("CreateFileW");
    if (GetFileType(file.get()) != FILE_TYPE_DISK) throw std::system_error(IniFileError::notARegularFile, "GetFileType");
    BY_HANDLE_FILE_INFORMATION facts{};
    if (!GetFileInformationByHandle(file.get(), &facts)) {
        win32::throwLastError("GetFileInformationByHandle");
    }
    if ((facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw std::system_error(IniFileError::notARegularFile, "GetFileInformationByHandle");
    }
    anOutSize = (std::uint64_t{facts.nFileSizeHigh} << 32) | facts.nFileSizeLow;
    if (anOutSize > kIniFileSizeLimit) throw std::system_error(IniFileError::tooLarge, "GetFileInformationByHandle");
    return file;
}

}  // namespace

std::unique_ptr<IniFile> openIniFile(const std::filesystem::path& aPath) {
    // The profile service reads a file it cannot open as an empty one, and
    // reads whatever it opens whole: open it first, so that a file that
    // cannot be read is reported as such, and look at what was opened before
    // the service reads it.
    std::uint64_t size = 0;
    openCheckedFile(aPath.native(), size);
    return std::make_unique<ProfileIniFile>(aPath.native());
}

std::string readIniFileBytes(const std::filesystem::path& aPath) {
    std::uint64_t size = 0;
    const win32::UniqueHandle file = openCheckedFile(aPath.native(), size);
    // The file may still grow while it is read: the limit holds for what is read.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file.get(), buffer, sizeof(buffer), &count, nullptr)) win32::throwLastError("ReadFile");
        if (count == 0) break;
        if (bytes.size() + count > kIniFileSizeLimit) throw std::system_error(IniFileError::tooLarge, "ReadFile");
        bytes.append(buffer, count);
    }
    return bytes;
}

}  // namespace platform
