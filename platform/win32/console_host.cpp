#include "platform/win32/console_host.h"

#include <cstdint>
#include <string_view>

#include "platform/win32/process_command_line.h"
#include "platform/win32/unique_handle.h"

namespace platform::win32 {
namespace {

// The first fields of PROCESS_BASIC_INFORMATION as ntdll fills them.
struct BasicProcessInformation {
    LONG exitStatus;
    void* pebBaseAddress;
    ULONG_PTR affinityMask;
    LONG basePriority;
    ULONG_PTR uniqueProcessId;
    ULONG_PTR inheritedFromUniqueProcessId;
};

using QueryBasicInformation = LONG(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);

bool runsConsoleHost(HANDLE aProcess) {
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    if (!QueryFullProcessImageNameW(aProcess, 0, path, &length)) return false;
    const std::wstring_view fullPath(path, length);
    const std::wstring_view fileName = fullPath.substr(fullPath.find_last_of(L"\\/") + 1);
    return CompareStringOrdinal(fileName.data(), static_cast<int>(fileName.size()), L"conhost.exe", -1, TRUE) ==
           CSTR_EQUAL;
}

DWORD parentOf(HANDLE aProcess) {
    static const auto query = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll == nullptr ? nullptr
                                : reinterpret_cast<QueryBasicInformation>(
                                      reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationProcess")));
    }();
    if (query == nullptr) return 0;
    constexpr int kProcessBasicInformation = 0;
    BasicProcessInformation information{};
    ULONG written = 0;
    if (query(aProcess, kProcessBasicInformation, &information, sizeof(information), &written) < 0) return 0;
    return static_cast<DWORD>(information.inheritedFromUniqueProcessId);
}

}  // namespace

DWORD consoleProgramOf(DWORD aHost) {
    const UniqueHandle host(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, aHost));
    if (!host || !runsConsoleHost(host.get())) return 0;
    const DWORD program = parentOf(host.get());
    if (program == 0 || program == aHost) return 0;
    // A parent that ended may have left its id to a newer process: the
    // program started before its console's host.
    const std::uint64_t programStarted = processCreationTime(program);
    const std::uint64_t hostStarted = processCreationTime(aHost);
    if (programStarted == 0 || hostStarted == 0 || programStarted > hostStarted) return 0;
    return program;
}

}  // namespace platform::win32
