// loadWindowList on real Win32 windows (under Wine here) against the floor: a
// bare loop that only enumerates the same windows, reads their information,
// title, class and process id, and takes one process snapshot.
// Timed by hand (median of several runs): Google Benchmark is not built for
// mingw on this machine. Prints the rows of a Markdown table; bench/sections.md
// has the text around them.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/win32_desktop.h"
#include "window_catalogue/window_finder.h"

namespace {

double medianMilliseconds(const std::function<void()>& aWork, int aRuns) {
    std::vector<double> times;
    for (int i = 0; i < aRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        aWork();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

BOOL CALLBACK readWindow(HWND aWindow, LPARAM aCount) {
    WINDOWINFO info{};
    info.cbSize = sizeof(info);
    GetWindowInfo(aWindow, &info);
    wchar_t text[256];
    GetWindowTextW(aWindow, text, 256);
    GetClassNameW(aWindow, text, 256);
    DWORD processId = 0;
    GetWindowThreadProcessId(aWindow, &processId);
    ++*reinterpret_cast<std::size_t*>(aCount);
    return TRUE;
}

// The least any catalogue of these windows must do.
std::size_t floorPass() {
    std::size_t windows = 0;
    EnumDesktopWindows(GetThreadDesktop(GetCurrentThreadId()), readWindow, reinterpret_cast<LPARAM>(&windows));
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    }
    CloseHandle(snapshot);
    return windows;
}

}  // namespace

int main() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QvBench";
    RegisterClassExW(&windowClass);

    std::vector<HWND> windows;
    for (const std::size_t target : {std::size_t{500}, std::size_t{2000}}) {
        while (windows.size() < target) {
            const std::wstring title = L"Bench window " + std::to_wstring(windows.size()) + L" - a realistic title";
            windows.push_back(CreateWindowExW(0, L"QvBench", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
        }
        platform::win32::Win32Desktop desktop;
        unitWindowFinder::TWindowFinder finder(desktop);
        std::size_t enumerated = 0;
        // Interleaved, so that both see the same machine.
        double floorTime = 0;
        double catalogueTime = 0;
        for (int round = 0; round < 3; ++round) {
            floorTime += medianMilliseconds([&] { enumerated = floorPass(); }, 5);
            catalogueTime += medianMilliseconds([&] { finder.loadWindowList(); }, 5);
        }
        floorTime /= 3;
        catalogueTime /= 3;
        std::printf("| %zu (%zu on the desktop, %d catalogued) | %.2f | %.2f | %.2f | %.2f |\n", target, enumerated,
                    finder.count(), floorTime, catalogueTime, catalogueTime / floorTime,
                    1000.0 * catalogueTime / static_cast<double>(enumerated));
    }
    for (const HWND window : windows) DestroyWindow(window);
    return 0;
}
