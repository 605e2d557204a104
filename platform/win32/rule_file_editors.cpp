#include "platform/win32/rule_file_editors.h"

#include <shellapi.h>

#include <algorithm>
#include <optional>
#include <string>

namespace platform::win32 {
namespace {

bool sameFile(const std::filesystem::path& aFirst, const std::filesystem::path& aSecond) {
    std::error_code error;
    if (std::filesystem::equivalent(aFirst, aSecond, error)) return true;
    return CompareStringOrdinal(aFirst.c_str(), -1, aSecond.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Started through the shell; the editor's process when the shell tells it
// (it may hand the file to an editor already running, and then tells none).
std::optional<UniqueHandle> startThroughShell(const wchar_t* aVerb, const wchar_t* aFile,
                                              const wchar_t* someParameters) {
    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof(start);
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    start.lpVerb = aVerb;
    start.lpFile = aFile;
    start.lpParameters = someParameters;
    start.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&start)) return std::nullopt;
    return UniqueHandle(start.hProcess);
}

struct FrontWindowSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK findShownWindowOf(HWND aWindow, LPARAM aSearch) {
    auto* search = reinterpret_cast<FrontWindowSearch*>(aSearch);
    DWORD process = 0;
    GetWindowThreadProcessId(aWindow, &process);
    if (process != search->process || !IsWindowVisible(aWindow) || GetWindow(aWindow, GW_OWNER) != nullptr) {
        return TRUE;
    }
    search->found = aWindow;
    return FALSE;
}

void bringToFront(HANDLE aProcess) {
    FrontWindowSearch search{GetProcessId(aProcess), nullptr};
    EnumWindows(findShownWindowOf, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) return;
    if (IsIconic(search.found)) ShowWindow(search.found, SW_RESTORE);
    SetForegroundWindow(search.found);
}

}  // namespace

RuleFileEditors::Editor* RuleFileEditors::runningOn(const std::filesystem::path& aFile) {
    std::erase_if(fEditors, [](const Editor& anEditor) {
        return WaitForSingleObject(anEditor.process.get(), 0) != WAIT_TIMEOUT;
    });
    const auto found = std::find_if(fEditors.begin(), fEditors.end(),
                                    [&aFile](const Editor& anEditor) { return sameFile(anEditor.file, aFile); });
    return found == fEditors.end() ? nullptr : &*found;
}

bool RuleFileEditors::isOpen(const std::filesystem::path& aFile) {
    const std::lock_guard lock(fGuard);
    return runningOn(aFile) != nullptr;
}

bool RuleFileEditors::open(const std::filesystem::path& aFile, const wchar_t* aVerb) {
    const std::lock_guard lock(fGuard);
    if (const Editor* editor = runningOn(aFile)) {
        bringToFront(editor->process.get());
        return true;
    }
    const std::wstring quoted = L"\"" + aFile.wstring() + L"\"";
    std::optional<UniqueHandle> started = startThroughShell(aVerb, aFile.c_str(), nullptr);
    if (!started) started = startThroughShell(L"open", aFile.c_str(), nullptr);
    if (!started) started = startThroughShell(L"open", L"notepad.exe", quoted.c_str());
    if (!started) return false;
    if (*started) fEditors.push_back({aFile, std::move(*started)});
    return true;
}

}  // namespace platform::win32
