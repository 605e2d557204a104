// The floor for quelvane.exe /LIST: a separate process that does the least
// any list of the desktop's windows must. It enumerates the top-level windows
// and reads what quelvane reads of each (information, visibility, cloaking,
// title, class, process), takes one process snapshot for the executables'
// names, and writes one line per window, then ends. No sorting, no locale,
// no twins, no rule file.
//
// Usage: win32_list_floor [--start-only]   (--start-only: end at once, the
// cost of a process alone)
#include <windows.h>
#include <tlhelp32.h>

#include <cwchar>
#include <string>
#include <unordered_map>

namespace {

using DwmGetWindowAttributeFunction = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);

struct Pass {
    DwmGetWindowAttributeFunction cloakedOf = nullptr;
    std::unordered_map<DWORD, std::wstring> exeNames;
    std::wstring lines;
};

BOOL CALLBACK listWindow(HWND aWindow, LPARAM aPass) {
    Pass& pass = *reinterpret_cast<Pass*>(aPass);
    WINDOWINFO info{};
    info.cbSize = sizeof(info);
    if (!GetWindowInfo(aWindow, &info)) return TRUE;
    const BOOL visible = IsWindowVisible(aWindow);
    DWORD cloaked = 0;
    if (pass.cloakedOf != nullptr) pass.cloakedOf(aWindow, 14 /* DWMWA_CLOAKED */, &cloaked, sizeof(cloaked));
    wchar_t title[256];
    const int titleLength = GetWindowTextW(aWindow, title, 256);
    wchar_t windowClass[256];
    const int classLength = GetClassNameW(aWindow, windowClass, 256);
    DWORD processId = 0;
    GetWindowThreadProcessId(aWindow, &processId);
    if ((info.dwStyle & WS_CHILD) != 0 || (info.dwExStyle & WS_EX_TOOLWINDOW) != 0) return TRUE;
    const auto exe = pass.exeNames.find(processId);
    if (exe != pass.exeNames.end()) pass.lines += exe->second;
    pass.lines += visible != FALSE && cloaked == 0 ? L"\t" : L"\t(hidden) ";
    pass.lines.append(title, static_cast<std::size_t>(titleLength > 0 ? titleLength : 0));
    pass.lines += L'\t';
    pass.lines.append(windowClass, static_cast<std::size_t>(classLength > 0 ? classLength : 0));
    pass.lines += L"\r\n";
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && std::wcscmp(argv[1], L"--start-only") == 0) return 0;
    Pass pass;
    if (const HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        pass.cloakedOf = reinterpret_cast<DwmGetWindowAttributeFunction>(
            reinterpret_cast<void*>(GetProcAddress(dwm, "DwmGetWindowAttribute")));
    }
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
            pass.exeNames.emplace(entry.th32ProcessID, entry.szExeFile);
        }
        CloseHandle(snapshot);
    }
    EnumDesktopWindows(GetThreadDesktop(GetCurrentThreadId()), listWindow, reinterpret_cast<LPARAM>(&pass));
    // One write of the whole list, in UTF-8.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, pass.lines.data(), static_cast<int>(pass.lines.size()), nullptr,
                                          0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, pass.lines.data(), static_cast<int>(pass.lines.size()), text.data(), bytes, nullptr,
                        nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return 0;
}
