// The INI reader on Windows: the profile-string service itself.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "platform/ini_file.h"
#include "platform/portable/ini_document.h"
#include "platform/win32/last_error.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

class ProfileIniFile : public IniFile {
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

protected:
    const std::wstring& path() const { return fPath; }

private:
    std::wstring fPath;
};

// A file of our own, deleted with the object.
class TemporaryFile {
public:
    explicit TemporaryFile(std::wstring aPath) : fPath(std::move(aPath)) {}
    TemporaryFile(TemporaryFile&& anOther) noexcept : fPath(std::exchange(anOther.fPath, std::wstring())) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile() {
        if (!fPath.empty()) DeleteFileW(fPath.c_str());
    }
    const std::wstring& path() const { return fPath; }

private:
    std::wstring fPath;
};

// The profile service reads files alone: bytes read before are handed to it
// as a private copy, which lives as long as the object. Each copy gets a name
// no other had in this process, so that the service's cache of files it read
// (by name and time of writing) can never answer for an earlier copy.
class CopiedProfileIniFile final : public ProfileIniFile {
public:
    explicit CopiedProfileIniFile(TemporaryFile aCopy) : ProfileIniFile(aCopy.path()), fCopy(std::move(aCopy)) {}

private:
    TemporaryFile fCopy;
};

std::wstring temporaryDirectory() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) win32::throwLastError("GetTempPathW");
    return std::wstring(buffer, length);
}

// A new file holding someBytes, made so that no file already there is used.
TemporaryFile writeCopy(std::string_view someBytes) {
    static std::atomic<unsigned long> copies{0};
    const std::wstring directory = temporaryDirectory();
    for (;;) {
        const std::wstring path = directory + L"quelvane-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(++copies) + L".ini";
        win32::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_TEMPORARY, nullptr));
        if (!file) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;  // left by an earlier process of this id
            win32::throwLastError("CreateFileW");
        }
        TemporaryFile copy(path);
        DWORD written = 0;
        const bool wrote = WriteFile(file.get(), someBytes.data(), static_cast<DWORD>(someBytes.size()), &written, nullptr);
        const DWORD error = wrote ? ERROR_WRITE_FAULT : GetLastError();
        file.reset();  // closed before the copy can be deleted
        if (!wrote || written != someBytes.size()) {
            throw std::system_error(static_cast<int>(error), std::system_category(), "WriteFile");
        }
        return copy;
    }
}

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

std::unique_ptr<IniFile> iniFileFromBytes(std::string someBytes) {
    if (someBytes.size() > kIniFileSizeLimit) throw std::system_error(IniFileError::tooLarge, "iniFileFromBytes");
    return std::make_unique<CopiedProfileIniFile>(writeCopy(someBytes));
}

std::u16string decodeIniFileBytes(std::string_view someBytes) {
    if (portable::hasIniByteOrderMark(someBytes) || !iniFileCodePage()) return portable::decodeIniText(someBytes);
    // As the profile service reads such a file: the whole of it through the
    // ANSI code page, so that a trail byte stays within its character.
    if (someBytes.empty()) return {};
    static_assert(kIniFileSizeLimit <= INT_MAX);
    const int size = static_cast<int>(std::min<std::size_t>(someBytes.size(), kIniFileSizeLimit));
    const int length = MultiByteToWideChar(CP_ACP, 0, someBytes.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, someBytes.data(), size, text.data(), length);
    return win32::fromWide(text);
}

std::optional<unsigned> iniFileCodePage() {
    const UINT codePage = GetACP();
    if (codePage == CP_UTF8) return std::nullopt;
    return codePage;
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
