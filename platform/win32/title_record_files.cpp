#include "platform/win32/title_record_files.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <system_error>

#include "platform/error_text.h"
#include "platform/portable/title_record_text.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide_text.h"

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
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        fUnavailable = u"LOCALAPPDATA names no folder";
        return;
    }
    open(std::filesystem::path(value) / L"quelvane" / L"titles");
}

TitleRecordFiles::TitleRecordFiles(const std::filesystem::path& aDirectory) { open(aDirectory); }

void TitleRecordFiles::open(std::filesystem::path aDirectory) {
    ProcessIdToSessionId(GetCurrentProcessId(), &fSession);
    std::error_code error;
    std::filesystem::create_directories(aDirectory, error);
    const DWORD attributes = GetFileAttributesW(aDirectory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        const std::u16string why = attributes != INVALID_FILE_ATTRIBUTES ? u"a file of that name is in the way"
                                   : error ? errorText(std::system_error(error))
                                           : errorText(std::system_error(static_cast<int>(GetLastError()),
                                                                         std::system_category()));
        fUnavailable = fromWide(aDirectory.wstring()) + u" cannot be made: " + why;
        return;
    }
    // The folder, or the quelvane folder around it, linked to somewhere else.
    const DWORD parent = GetFileAttributesW(aDirectory.parent_path().c_str());
    fLinked = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
              (parent != INVALID_FILE_ATTRIBUTES && (parent & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
    fDirectory = std::move(aDirectory);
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

namespace {

// The hexadecimal digits that are all of aText.
bool isHexNumber(std::wstring_view aText) {
    if (aText.empty() || aText.size() > 16) return false;
    for (const wchar_t character : aText) {
        if (!std::iswxdigit(character)) return false;
    }
    return true;
}

bool isDecimalNumber(std::wstring_view aText) {
    if (aText.empty() || aText.size() > 10) return false;
    for (const wchar_t character : aText) {
        if (character < L'0' || character > L'9') return false;
    }
    return true;
}

// s<session>-<hex>.rec, as fileOf names them.
bool isRecordName(std::wstring_view aName) {
    if (!aName.starts_with(L's') || !aName.ends_with(L".rec")) return false;
    const std::wstring_view middle = aName.substr(1, aName.size() - 5);
    const std::size_t dash = middle.find(L'-');
    return dash != std::wstring_view::npos && isDecimalNumber(middle.substr(0, dash)) &&
           isHexNumber(middle.substr(dash + 1));
}

FILETIME monthAgo() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time{};
    time.LowPart = now.dwLowDateTime;
    time.HighPart = now.dwHighDateTime;
    time.QuadPart -= 30ULL * 24 * 60 * 60 * 10'000'000;  // in 100 ns units
    return FILETIME{time.LowPart, time.HighPart};
}

}  // namespace

bool isRecordFileName(std::wstring_view aName) {
    if (isRecordName(aName)) return true;
    // A temporary part: NAME.rec.<process id>.part
    if (!aName.ends_with(L".part")) return false;
    const std::wstring_view withoutPart = aName.substr(0, aName.size() - 5);
    const std::size_t dot = withoutPart.rfind(L'.');
    return dot != std::wstring_view::npos && isDecimalNumber(withoutPart.substr(dot + 1)) &&
           isRecordName(withoutPart.substr(0, dot));
}

// This session's records of windows that are gone, or whose handle names
// another process's window now, and any record or leftover part not written
// for a month (another session's, long ended). Nothing but those: the folder
// may hold the user's own files, and a link is never followed.
void TitleRecordFiles::pruneOnce() const {
    if (fPruned || !fDirectory) return;
    fPruned = true;
    if (fLinked) return;
    wchar_t prefix[32];
    std::swprintf(prefix, 32, L"s%lu-", static_cast<unsigned long>(fSession));
    const FILETIME oldest = monthAgo();
    WIN32_FIND_DATAW found{};
    const UniqueFind find(FindFirstFileExW((*fDirectory / L"*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0));
    if (!find) return;
    do {
        const std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
            !isRecordFileName(name)) {
            continue;
        }
        const std::filesystem::path path = *fDirectory / name;
        bool stale = CompareFileTime(&found.ftLastWriteTime, &oldest) < 0;
        if (!stale && name.starts_with(prefix) && name.ends_with(L".rec")) {
            const std::wstring digits = name.substr(std::wcslen(prefix), name.size() - std::wcslen(prefix) - 4);
            const unsigned long long handle = std::wcstoull(digits.c_str(), nullptr, 16);
            const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
            const std::optional<std::string> bytes = readWhole(path);
            const std::string owner = IsWindow(window) ? ownerOf(window) : std::string();
            stale = owner.empty() || (bytes && !bytes->starts_with(owner));
        }
        if (stale) DeleteFileW(path.c_str());
    } while (FindNextFileW(find.get(), &found));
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
        // Made new: a link left in its place is removed, never written through.
        DeleteFileW(part.c_str());
        const UniqueHandle out(CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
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
