#include "platform/run_identity.h"

#include <windows.h>

#include <lmcons.h>

#include <string>

namespace platform {
namespace {

std::u16string fromWide(const wchar_t* aText, std::size_t aLength) {
    return std::u16string(reinterpret_cast<const char16_t*>(aText), aLength);
}

}  // namespace

std::u16string hostNameOfThisMachine() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 256] = {};
    DWORD length = static_cast<DWORD>(std::size(name));
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &length)) {
        length = static_cast<DWORD>(std::size(name));
        if (!GetComputerNameW(name, &length)) return {};
    }
    return fromWide(name, length);
}

std::u16string userNameOfThisProcess() {
    wchar_t name[UNLEN + 1] = {};
    DWORD length = static_cast<DWORD>(std::size(name));
    if (!GetUserNameW(name, &length) || length == 0) return {};
    return fromWide(name, length - 1);  // the count includes the closing zero
}

std::optional<std::u16string> environmentVariableOfThisProcess(std::u16string_view aName) {
    std::wstring name(aName.begin(), aName.end());
    // A name with "=" or a zero character names no variable.
    if (name.empty() || name.find_first_of(std::wstring_view(L"=\0", 2)) != std::wstring::npos) return std::nullopt;
    SetLastError(ERROR_SUCCESS);
    const DWORD needed = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (needed == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::u16string();  // set, and empty
    }
    std::wstring value(needed, L'\0');
    const DWORD written = GetEnvironmentVariableW(name.c_str(), value.data(), needed);
    if (written == 0 || written >= needed) return std::nullopt;  // changed meanwhile: taken as not set
    return fromWide(value.data(), written);
}

}  // namespace platform
