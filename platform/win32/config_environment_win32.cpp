#include "platform/config_environment.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

namespace platform {
namespace {

std::optional<std::filesystem::path> absoluteFromEnvironment(const wchar_t* aName) {
    const DWORD length = GetEnvironmentVariableW(aName, nullptr, 0);
    if (length == 0) return std::nullopt;
    std::wstring value(length, L'\0');
    value.resize(GetEnvironmentVariableW(aName, value.data(), length));
    std::filesystem::path folder(value);
    if (folder.empty() || !folder.is_absolute()) return std::nullopt;
    return folder;
}

std::optional<std::filesystem::path> roamingAppData() {
    if (std::optional<std::filesystem::path> fromEnvironment = absoluteFromEnvironment(L"APPDATA")) {
        return fromEnvironment;
    }
    PWSTR known = nullptr;
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known))) folder = known;
    CoTaskMemFree(known);
    return folder;
}

}  // namespace

ConfigEnvironment configEnvironmentOfThisProcess() { return {std::nullopt, std::nullopt, roamingAppData()}; }

}  // namespace platform
