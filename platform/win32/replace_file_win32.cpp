#include "platform/replace_file.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/portable/link_target.h"
#include "platform/win32/last_error.h"
#include "platform/win32/unique_handle.h"

namespace platform {
namespace {

// A reader that opened the file without FILE_SHARE_DELETE (an editor, a
// viewer, a virus scanner, a program reading it line by line) keeps the rename
// out for as long as it holds the file, the system answering "Access denied"
// or a sharing violation: such reads are short, so the rename is tried again
// for a while before that answer is given.
DWORD renameIntoPlace(const std::filesystem::path& aTemporary, const std::filesystem::path& aTarget) {
    constexpr DWORD kPatience = 3000;  // milliseconds
    constexpr DWORD kStep = 20;
    for (DWORD waited = 0;; waited += kStep) {
        if (MoveFileExW(aTemporary.c_str(), aTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return ERROR_SUCCESS;
        }
        const DWORD error = GetLastError();
        const bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        // A read-only file or directory denies access for good: no waiting for it.
        const DWORD attributes = GetFileAttributesW(aTarget.c_str());
        const bool forGood = attributes != INVALID_FILE_ATTRIBUTES &&
                             (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0;
        if (!held || forGood || waited >= kPatience) return error;
        Sleep(kStep);
    }
}

}  // namespace

bool replaceFileWhole(const std::filesystem::path& aPath, std::string_view someBytes, const ReplacementCheck& aCheck) {
    const std::optional<std::filesystem::path> followed = followLinks(aPath);
    if (!followed) win32::throwWindowsError(ERROR_CANT_RESOLVE_FILENAME, "cannot follow " + aPath.string());
    const std::filesystem::path& target = *followed;
    const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : L".";
    // A name of its own beside the file: the process id and a counter.
    static unsigned counter = 0;
    const std::filesystem::path temporary =
        directory / (L"." + target.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                     std::to_wstring(++counter) + L".tmp");
    {
        const win32::UniqueHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) win32::throwLastError("cannot write in " + directory.string());
        try {
            while (!someBytes.empty()) {
                const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(someBytes.size(), 1u << 30));
                DWORD written = 0;
                if (!WriteFile(file.get(), someBytes.data(), chunk, &written, nullptr)) {
                    win32::throwLastError("cannot write " + temporary.string());
                }
                someBytes.remove_prefix(written);
            }
            if (!FlushFileBuffers(file.get())) win32::throwLastError("cannot write " + temporary.string());
        } catch (...) {
            DeleteFileW(temporary.c_str());
            throw;
        }
    }
    try {
        if (aCheck && !aCheck(temporary)) {
            DeleteFileW(temporary.c_str());
            return false;
        }
    } catch (...) {
        DeleteFileW(temporary.c_str());
        throw;
    }
    if (const DWORD error = renameIntoPlace(temporary, target); error != ERROR_SUCCESS) {
        DeleteFileW(temporary.c_str());
        win32::throwWindowsError(error, "cannot replace " + target.string());
    }
    return true;
}

}  // namespace platform
