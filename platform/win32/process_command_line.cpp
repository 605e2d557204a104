#include "platform/win32/process_command_line.h"

#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/error_text.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide_text.h"

namespace platform::win32 {
namespace {

// Not in every SDK's headers: the class number and status values as the
// system documents them.
constexpr auto kProcessBasicInformation = static_cast<PROCESSINFOCLASS>(0);
constexpr auto kProcessCommandLineInformation = static_cast<PROCESSINFOCLASS>(60);
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004L);
constexpr LONG kStatusBufferTooSmall = static_cast<LONG>(0xC0000023L);

using QueryInformationProcess = LONG(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);

// ntdll is in every process; its query is looked up rather than linked, so
// the programs need no import library of it.
QueryInformationProcess queryInformationProcess() {
    static const auto query = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll == nullptr
                   ? nullptr
                   : reinterpret_cast<QueryInformationProcess>(
                         reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationProcess")));
    }();
    return query;
}

bool readMemory(HANDLE aProcess, const void* anAddress, void* aBuffer, std::size_t aSize) {
    SIZE_T read = 0;
    return ReadProcessMemory(aProcess, anAddress, aBuffer, aSize, &read) && read == aSize;
}

std::u16string reasonOf(DWORD anError) {
    switch (anError) {
        case ERROR_ACCESS_DENIED:
            return u"access denied";
        case ERROR_INVALID_PARAMETER:  // no process has the id (any more)
            return u"gone";
        default:
            return errorText(std::system_error(static_cast<int>(anError), std::system_category()));
    }
}

}  // namespace

std::optional<std::u16string> commandLineByQuery(HANDLE aProcess) {
    const QueryInformationProcess query = queryInformationProcess();
    if (query == nullptr) return std::nullopt;
    // A UNICODE_STRING and its text after it: at most 64 KiB of text.
    std::vector<std::byte> buffer(sizeof(UNICODE_STRING) + 512);
    for (int attempt = 0; attempt < 2; ++attempt) {
        ULONG needed = 0;
        const LONG status = query(aProcess, kProcessCommandLineInformation, buffer.data(),
                                  static_cast<ULONG>(buffer.size()), &needed);
        if (status >= 0) {
            UNICODE_STRING text;
            std::memcpy(&text, buffer.data(), sizeof(text));
            const auto* begin = reinterpret_cast<const std::byte*>(text.Buffer);
            // The text must lie inside the buffer the system filled.
            if (text.Length == 0 || text.Buffer == nullptr) return std::u16string();
            if (begin < buffer.data() || begin + text.Length > buffer.data() + buffer.size()) return std::nullopt;
            return fromWide(text.Buffer, text.Length / sizeof(wchar_t));
        }
        if ((status != kStatusInfoLengthMismatch && status != kStatusBufferTooSmall) || needed <= buffer.size() ||
            needed > sizeof(UNICODE_STRING) + 65536) {
            return std::nullopt;
        }
        buffer.resize(needed);
    }
    return std::nullopt;
}

std::optional<std::u16string> commandLineFromProcessMemory(HANDLE aProcess) {
    const QueryInformationProcess query = queryInformationProcess();
    if (query == nullptr) return std::nullopt;
    PROCESS_BASIC_INFORMATION basic{};
    ULONG length = 0;
    if (query(aProcess, kProcessBasicInformation, &basic, sizeof(basic), &length) < 0 ||
        basic.PebBaseAddress == nullptr) {
        return std::nullopt;
    }
    // The 64-bit PEB and parameters block, also of a 32-bit process: the
    // system keeps the command line in both.
    const auto* peb = reinterpret_cast<const std::byte*>(basic.PebBaseAddress);
    RTL_USER_PROCESS_PARAMETERS* parameters = nullptr;
    if (!readMemory(aProcess, peb + offsetof(PEB, ProcessParameters), &parameters, sizeof(parameters)) ||
        parameters == nullptr) {
        return std::nullopt;
    }
    UNICODE_STRING text;
    if (!readMemory(aProcess, reinterpret_cast<const std::byte*>(parameters) +
                                  offsetof(RTL_USER_PROCESS_PARAMETERS, CommandLine),
                    &text, sizeof(text))) {
        return std::nullopt;
    }
    if (text.Length == 0 || text.Buffer == nullptr) return std::u16string();
    std::u16string commandLine(text.Length / sizeof(wchar_t), u'\0');
    if (!readMemory(aProcess, text.Buffer, commandLine.data(), commandLine.size() * sizeof(char16_t))) {
        return std::nullopt;
    }
    return commandLine;
}

ProcessCommandLine readCommandLine(DWORD aProcessId, CommandLineQuery aQuery) {
    if (aProcessId == 0) return {};
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, aProcessId));
    // Without the right to read its memory (an elevated process), the query
    // alone may still answer.
    const bool canReadMemory = static_cast<bool>(process);
    if (!process) process = UniqueHandle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, aProcessId));
    if (!process) return {{}, reasonOf(GetLastError())};
    if (std::optional<std::u16string> text = aQuery(process.get())) return {std::move(*text), {}};
    if (!canReadMemory) return {{}, u"access denied"};
    if (std::optional<std::u16string> text = commandLineFromProcessMemory(process.get())) {
        return {std::move(*text), {}};
    }
    return {{}, reasonOf(GetLastError())};
}

std::uint64_t processCreationTime(DWORD aProcessId) {
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, aProcessId));
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!process || !GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return 0;
    return (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

}  // namespace platform::win32
