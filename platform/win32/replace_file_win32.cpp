#include "platform/replace_file.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/win32/last_error.h"
#include "platform/win32/unique_handle.h"

namespace platform {
namespace {

// The file a symbolic link points at, followed to its end; aPath when it is no link.
std::filesystem::path linkTarget(const std::filesystem::path& aPath) {
    std::filesystem::path path = aPath;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    win32::throwWindowsError(ERROR_CANT_RESOLVE_FILENAME, "cannot follow " + aPath.string());
}

}  // namespace

bool replaceFileWhole(const std::filesystem::path& aPath, std::string_view someBytes, const ReplacementCheck& aCheck) {
    const std::filesystem::path target = linkTarget(aPath);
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
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        win32::throwWindowsError(error, "cannot replace " + target.string());
    }
    return true;
}

}  // namespace platform
