#include "platform/win32/title_record_files.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <system_error>

#include "platform/portable/title_record_text.h"
#include "platform/win32/unique_handle.h"

namespace platform::win32 {
namespace {

// What tells this window's owner from a later one with the same handle: its
// process id and the process's start time (0 when it cannot be read).
std::string ownerOf(HWND aWindow) {
    DWORD processId = 0;
    if (GetWindowThreadProcessId(aWindow, &processId) == 0) return {};
    std::uint64_t started = 0;
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (process && GetProcessTimes(process.get(), &creation, &exit, &kernel, &user)) {
        started = (static_cast<std::uint64_t>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
    }
    return std::to_string(processId) + " " + std::to_string(started) + "\n";
}

std::optional<std::string> readWhole(const std::filesystem::path& aFile) {
    const UniqueHandle file(CreateFileW(aFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > static_cast<LONGLONG>(kLongestTitleRecord + 64)) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() && (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size())) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

TitleRecordFiles::TitleRecordFiles() {
    ProcessIdToSessionId(GetCurrentProcessId(), &fSession);
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    std::error_code ignored;
    std::filesystem::path directory = std::filesystem::path(value) / L"quelvane" / L"titles";
    std::filesystem::create_directories(directory, ignored);
    if (std::filesystem::is_directory(directory, ignored)) fDirectory = std::move(directory);
}

std::filesystem::path TitleRecordFiles::fileOf(HWND aWindow) const {
    wchar_t name[64];
    std::swprintf(name, 64, L"s%lu-%llx.rec", static_cast<unsigned long>(fSession),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(aWindow)));
    return *fDirectory / name;
}

std::optional<TitleRecord> TitleRecordFiles::read(HWND aWindow) const {
    if (!fDirectory) return std::nullopt;
    const std::filesystem::path file = fileOf(aWindow);
    const std::optional<std::string> bytes = readWhole(file);
    if (!bytes) return std::nullopt;
    const std::string owner = ownerOf(aWindow);
    if (owner.empty() || !bytes->starts_with(owner)) {
        // Another window's: the one it was written for is gone.
        if (!owner.empty()) DeleteFileW(file.c_str());
        return std::nullopt;
    }
    return decodeTitleRecord(std::string_view(*bytes).substr(owner.size()));
}

// This session's records of windows that are gone, or whose handle names
// another process's window now, and any record or leftover part not written
// for a month (another session's, long ended).
void TitleRecordFiles::pruneOnce() const {
    if (fPruned || !fDirectory) return;
    fPruned = true;
    wchar_t prefix[32];
    std::swprintf(prefix, 32, L"s%lu-", static_cast<unsigned long>(fSession));
    const auto monthAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    std::error_code error;
    for (std::filesystem::directory_iterator entry(*fDirectory, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::wstring name = entry->path().filename().wstring();
        std::error_code ignored;
        const bool old = entry->last_write_time(ignored) < monthAgo && !ignored;
        bool stale = old;
        if (!stale && name.starts_with(prefix) && name.ends_with(L".rec")) {
            const std::wstring digits = name.substr(std::wcslen(prefix), name.size() - std::wcslen(prefix) - 4);
            wchar_t* parsedEnd = nullptr;
            const unsigned long long handle = std::wcstoull(digits.c_str(), &parsedEnd, 16);
            if (parsedEnd != nullptr && *parsedEnd == L'\0' && !digits.empty()) {
                const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
                const std::optional<std::string> bytes = readWhole(entry->path());
                const std::string owner = IsWindow(window) ? ownerOf(window) : std::string();
                stale = owner.empty() || (bytes && !bytes->starts_with(owner));
            }
        }
        if (stale) DeleteFileW(entry->path().c_str());
    }
}

bool TitleRecordFiles::write(HWND aWindow, const TitleRecord& aRecord) const {
    if (!fDirectory) return false;
    pruneOnce();
    const std::string owner = ownerOf(aWindow);
    if (owner.empty()) return false;
    const std::string bytes = owner + encodeTitleRecord(aRecord);
    const std::filesystem::path file = fileOf(aWindow);
    std::filesystem::path part = file;
    part += L"." + std::to_wstring(GetCurrentProcessId()) + L".part";
    {
        const UniqueHandle out(CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out) return false;
        DWORD written = 0;
        if (!WriteFile(out.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written != bytes.size()) {
            return false;
        }
    }
    if (MoveFileExW(part.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileW(part.c_str());
    return false;
}

void TitleRecordFiles::erase(HWND aWindow) const {
    if (fDirectory) DeleteFileW(fileOf(aWindow).c_str());
}

}  // namespace platform::win32
