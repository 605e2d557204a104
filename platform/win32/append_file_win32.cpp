#include <windows.h>

#include <algorithm>

#include "platform/append_file.h"
#include "platform/win32/last_error.h"
#include "platform/win32/unique_handle.h"

namespace platform {

struct AppendFile::Handle {
    win32::UniqueHandle file;
};

AppendFile::AppendFile(const std::filesystem::path& aFile) : fHandle(std::make_unique<Handle>()) {
    // Shared for deletion so that the log can be moved aside while another
    // keeper still has it open.
    fHandle->file = win32::UniqueHandle(CreateFileW(aFile.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!fHandle->file) win32::throwLastError("CreateFileW");
}

AppendFile::~AppendFile() = default;
AppendFile::AppendFile(AppendFile&&) noexcept = default;
AppendFile& AppendFile::operator=(AppendFile&&) noexcept = default;

// Append access alone should put each write at the end as one step, but Wine
// writes at a position each handle keeps, so writers take turns by a lock on
// a byte far past any text (no reader is kept from the text) and each writes
// at the end it finds.
namespace {

class AppendTurn {
public:
    explicit AppendTurn(HANDLE aFile) : fFile(aFile) {
        if (!LockFileEx(fFile, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &fPlace)) win32::throwLastError("LockFileEx");
    }
    ~AppendTurn() { UnlockFileEx(fFile, 0, 1, 0, &fPlace); }
    AppendTurn(const AppendTurn&) = delete;
    AppendTurn& operator=(const AppendTurn&) = delete;

private:
    HANDLE fFile;
    OVERLAPPED fPlace = makePlace();

    static OVERLAPPED makePlace() {
        OVERLAPPED place{};
        place.Offset = 0xFFFFFFFE;
        place.OffsetHigh = 0x7FFFFFFF;
        return place;
    }
};

}  // namespace

void AppendFile::append(std::string_view someBytes) {
    const HANDLE file = fHandle->file.get();
    const AppendTurn turn(file);
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_END)) win32::throwLastError("SetFilePointerEx");
    while (!someBytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(someBytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, someBytes.data(), piece, &written, nullptr)) win32::throwLastError("WriteFile");
        if (written == 0) win32::throwWindowsError(ERROR_WRITE_FAULT, "WriteFile");
        someBytes.remove_prefix(written);
    }
}

std::uintmax_t AppendFile::size() const {
    LARGE_INTEGER bytes{};
    if (!GetFileSizeEx(fHandle->file.get(), &bytes)) win32::throwLastError("GetFileSizeEx");
    return static_cast<std::uintmax_t>(bytes.QuadPart);
}

}  // namespace platform
