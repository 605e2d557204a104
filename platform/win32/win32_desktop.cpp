#include "platform/win32/win32_desktop.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>
#include <exception>
#include <string_view>
#include <unordered_map>

#include "platform/desktop_watch.h"
#include "platform/process_table.h"
#include "platform/win32/app_frame.h"
#include "platform/win32/console_host.h"
#include "platform/win32/process_command_line.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_watch.h"

namespace platform::win32 {
namespace {

HWND toHwnd(WindowHandle aHandle) { return reinterpret_cast<HWND>(aHandle); }

struct EnumerationState {
    Win32Desktop& desktop;
    const Desktop::WindowVisitor& visitor;
    std::exception_ptr failure;
};

// Exceptions must not unwind through the system's frames: keep the first one,
// stop the enumeration and rethrow once EnumDesktopWindows has returned.
BOOL CALLBACK visitWindow(HWND aWindow, LPARAM aState) {
    auto& state = *reinterpret_cast<EnumerationState*>(aState);
    try {
        const auto handle = reinterpret_cast<WindowHandle>(aWindow);
        const std::optional<WindowFacts> facts = state.desktop.windowFacts(handle);
        state.visitor(handle, facts ? &*facts : nullptr);
        return TRUE;
    } catch (...) {
        state.failure = std::current_exception();
        return FALSE;
    }
}

// The frame's class as window facts hold it (see app_frame.h).
constexpr std::u16string_view kFrameClass = u"ApplicationFrameWindow";
constexpr wchar_t kFrameHostExe[] = L"ApplicationFrameHost.exe";

DWORD processOf(HWND aWindow) {
    DWORD processId = 0;
    GetWindowThreadProcessId(aWindow, &processId);
    return processId;
}

bool isFrameHost(DWORD aProcessId) {
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, aProcessId));
    if (!process) return false;
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    if (!QueryFullProcessImageNameW(process.get(), 0, path, &length)) return false;
    const std::wstring_view fullPath(path, length);
    const std::wstring_view fileName = fullPath.substr(fullPath.find_last_of(L"\\/") + 1);
    return CompareStringOrdinal(fileName.data(), static_cast<int>(fileName.size()), kFrameHostExe, -1, TRUE) ==
           CSTR_EQUAL;
}

// The first window of aClass under aParent (nullptr: among the top-level
// windows) with aTitle (nullptr: any) that a process other than aHost owns.
DWORD otherOwner(HWND aParent, const wchar_t* aClass, const wchar_t* aTitle, DWORD aHost) {
    for (HWND window = FindWindowExW(aParent, nullptr, aClass, aTitle); window != nullptr;
         window = FindWindowExW(aParent, window, aClass, aTitle)) {
        const DWORD owner = processOf(window);
        if (owner != 0 && owner != aHost) return owner;
    }
    return 0;
}

// The one process other than aHost that owns top-level windows of aClass
// titled aTitle; 0 when none does, or when several do: then which of them a
// frame shows cannot be told.
DWORD onlyOtherTopLevelOwner(const wchar_t* aClass, const wchar_t* aTitle, DWORD aHost) {
    DWORD found = 0;
    for (HWND window = FindWindowExW(nullptr, nullptr, aClass, aTitle); window != nullptr;
         window = FindWindowExW(nullptr, window, aClass, aTitle)) {
        const DWORD owner = processOf(window);
        if (owner == 0 || owner == aHost || owner == found) continue;
        if (found != 0) return 0;
        found = owner;
    }
    return found;
}

// The process of the app a host's frame shows: the owner of the core window
// inside the frame or, while the app is suspended or minimized and its core
// window is not in the frame, of the top-level core windows with the frame's
// title, when one app alone has such. 0 when there is none, and for an
// untitled frame (FindWindowExW's L"" matches every untitled window): the
// frame keeps its host rather than borrow an app it may not show.
DWORD hostedAppProcess(HWND aFrame, DWORD aHost, const std::u16string& aTitle) {
    if (const DWORD app = otherOwner(aFrame, kCoreWindowClass, nullptr, aHost)) return app;
    if (aTitle.empty()) return 0;
    return onlyOtherTopLevelOwner(kCoreWindowClass, toWide(aTitle).c_str(), aHost);
}

// DwmGetWindowAttribute, from dwmapi.dll loaded at run time: a system
// without it (or Wine, where the call fails) cloaks nothing.
using DwmGetWindowAttributeFunction = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);

DwmGetWindowAttributeFunction dwmGetWindowAttribute() {
    static const DwmGetWindowAttributeFunction function = [] {
        const HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        // Kept loaded for the life of the process, as the pointer is.
        return dwm == nullptr ? nullptr
                              : reinterpret_cast<DwmGetWindowAttributeFunction>(
                                    reinterpret_cast<void*>(GetProcAddress(dwm, "DwmGetWindowAttribute")));
    }();
    return function;
}

WindowFacts::Cloaked cloakedOf(HWND aWindow) {
    constexpr DWORD kDwmwaCloaked = 14;  // DWMWA_CLOAKED
    const DwmGetWindowAttributeFunction get = dwmGetWindowAttribute();
    DWORD cloaked = 0;
    if (get == nullptr || FAILED(get(aWindow, kDwmwaCloaked, &cloaked, sizeof(cloaked)))) return WindowFacts::Cloaked::none;
    if ((cloaked & 0x1) != 0) return WindowFacts::Cloaked::app;        // DWM_CLOAKED_APP
    if ((cloaked & 0x2) != 0) return WindowFacts::Cloaked::shell;      // DWM_CLOAKED_SHELL
    if ((cloaked & 0x4) != 0) return WindowFacts::Cloaked::inherited;  // DWM_CLOAKED_INHERITED
    return WindowFacts::Cloaked::none;
}

}  // namespace

void Win32Desktop::enumerateWindows(const WindowVisitor& aVisitor) {
    EnumerationState state{*this, aVisitor, nullptr};
    EnumDesktopWindows(GetThreadDesktop(GetCurrentThreadId()), visitWindow, reinterpret_cast<LPARAM>(&state));
    if (state.failure) std::rethrow_exception(state.failure);
}

std::optional<WindowFacts> Win32Desktop::windowFacts(WindowHandle aHandle) {
    const HWND window = toHwnd(aHandle);
    WINDOWINFO info{};
    info.cbSize = sizeof(info);
    if (!GetWindowInfo(window, &info)) return std::nullopt;
    WindowFacts facts;
    facts.child = (info.dwStyle & WS_CHILD) != 0;
    facts.tool = (info.dwExStyle & WS_EX_TOOLWINDOW) != 0;
    facts.cloaked = cloakedOf(window);
    facts.visible = (info.dwStyle & WS_VISIBLE) != 0 && IsWindowVisible(window) && facts.cloaked == WindowFacts::Cloaked::none;
    wchar_t buffer[kWindowTextBuffer];
    int titleLength = GetWindowTextW(window, buffer, static_cast<int>(kWindowTextBuffer));
    // A full buffer may end in the first half of a character cut in two: a
    // read never keeps half a character.
    if (titleLength == static_cast<int>(kWindowTextBuffer) - 1 && IS_HIGH_SURROGATE(buffer[titleLength - 1])) {
        --titleLength;
    }
    if (titleLength > 0) facts.title = fromWide(buffer, static_cast<std::size_t>(titleLength));
    const int classLength = GetClassNameW(window, buffer, static_cast<int>(kWindowTextBuffer));
    if (classLength <= 0) return std::nullopt;  // every live window has a class
    facts.windowClass = fromWide(buffer, static_cast<std::size_t>(classLength));
    DWORD processId = 0;
    // Read last: a window destroyed by now has no thread, and its texts read before are stale.
    if (GetWindowThreadProcessId(window, &processId) == 0) return std::nullopt;
    facts.processId = processId;
    // Users mean the app, not the host that frames it.
    if (!facts.child && facts.windowClass == kFrameClass && isFrameHost(processId)) {
        if (const DWORD app = hostedAppProcess(window, processId, facts.title)) {
            facts.hostProcessId = processId;
            facts.processId = app;
        }
    }
    // And the program in a console, not the host that draws its window.
    if (!facts.child && (facts.windowClass == kWineConsoleClass || facts.windowClass == kConsoleWindowClass)) {
        if (const DWORD program = consoleProgramOf(processId)) {
            facts.hostProcessId = processId;
            facts.processId = program;
        }
    }
    return facts;
}

bool Win32Desktop::windowExists(WindowHandle aHandle) { return IsWindow(toHwnd(aHandle)) != FALSE; }

namespace {

BOOL CALLBACK noteTopLevelWindow(HWND aWindow, LPARAM aWindows) {
    reinterpret_cast<std::vector<WindowHandle>*>(aWindows)->push_back(reinterpret_cast<WindowHandle>(aWindow));
    return TRUE;
}

}  // namespace

// One list of the top-level windows instead of a question per window: under
// Wine each IsWindow of another process's window is a round trip to the
// server, the list one for all of them.
std::vector<WindowHandle> Win32Desktop::missingWindows(const std::vector<WindowHandle>& someWindows) {
    std::vector<WindowHandle> present;
    present.reserve(someWindows.size() + 64);
    if (!EnumDesktopWindows(GetThreadDesktop(GetCurrentThreadId()), noteTopLevelWindow,
                            reinterpret_cast<LPARAM>(&present))) {
        return Desktop::missingWindows(someWindows);
    }
    std::sort(present.begin(), present.end());
    std::vector<WindowHandle> missing;
    for (const WindowHandle window : someWindows) {
        // Not top-level now (made a child) is asked on its own.
        if (!std::binary_search(present.begin(), present.end(), window) && !windowExists(window)) {
            missing.push_back(window);
        }
    }
    return missing;
}

std::optional<std::u16string> Win32Desktop::wholeTitle(WindowHandle aHandle) {
    const HWND window = toHwnd(aHandle);
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return IsWindow(window) ? std::optional<std::u16string>(u"") : std::nullopt;
    std::wstring buffer(std::min<std::size_t>(static_cast<std::size_t>(length), kLongestWholeTitle) + 1, L'\0');
    const int read = GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
    if (read <= 0) return IsWindow(window) ? std::optional<std::u16string>(u"") : std::nullopt;
    return fromWide(buffer.data(), static_cast<std::size_t>(read));
}

// The foreground window is top-level; its root ancestor, should a child ever be given.
std::optional<WindowHandle> Win32Desktop::activeWindow() {
    const HWND foreground = GetForegroundWindow();
    if (foreground == nullptr) return std::nullopt;
    const HWND root = GetAncestor(foreground, GA_ROOT);
    return reinterpret_cast<WindowHandle>(root != nullptr ? root : foreground);
}

std::unique_ptr<ProcessSnapshot> Win32Desktop::snapshotProcesses() {
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return nullptr;
    std::unordered_map<ProcessId, std::u16string> exeNames;
    PROCESSENTRY32W entry{};
    // The record's real size: 556 bytes in a 32-bit build but 568 in a 64-bit
    // one, where 556 makes every Process32FirstW call fail.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        const std::size_t length = wcsnlen(entry.szExeFile, MAX_PATH);
        exeNames.emplace(entry.th32ProcessID, fromWide(entry.szExeFile, length));  // the first entry wins
    }
    return std::make_unique<ProcessTable>(std::move(exeNames));  // read at once, the handle closed here
}

ProcessCommandLine Win32Desktop::commandLineOf(ProcessId aProcessId) { return readCommandLine(aProcessId); }

std::uint64_t Win32Desktop::processStartTime(ProcessId aProcessId) { return processCreationTime(aProcessId); }

SetTitleResult Win32Desktop::setWindowText(WindowHandle aHandle, const std::u16string& aText) {
    // SetWindowTextW would wait without limit for a window whose thread has
    // stopped answering; SMTO_ABORTIFHUNG and a time limit keep the run going.
    const std::wstring text = toWide(aText);
    DWORD_PTR messageResult = 0;
    SetLastError(ERROR_SUCCESS);
    const LRESULT sent = SendMessageTimeoutW(toHwnd(aHandle), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                             SMTO_ABORTIFHUNG, static_cast<UINT>(kSetTitleTimeout.count()),
                                             &messageResult);
    if (sent != 0 && messageResult != 0) return SetTitleResult::ok();
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_WINDOW_HANDLE) return windowGone();
    // User Interface Privilege Isolation blocks a message to a window of a
    // higher integrity level (a program run as administrator) with this.
    if (error == ERROR_ACCESS_DENIED) return SetTitleResult::elevated(error);
    return SetTitleResult::refused(error);
}

std::optional<TitleRecord> Win32Desktop::titleRecord(WindowHandle aHandle) { return fRecords.read(toHwnd(aHandle)); }

bool Win32Desktop::storeTitleRecord(WindowHandle aHandle, const TitleRecord& aRecord) {
    return fRecords.write(toHwnd(aHandle), aRecord);
}

void Win32Desktop::eraseTitleRecord(WindowHandle aHandle) { fRecords.erase(toHwnd(aHandle)); }

SetTitleResult Win32Desktop::windowGone() const { return SetTitleResult::gone(ERROR_INVALID_WINDOW_HANDLE); }

std::unique_ptr<DesktopWatch> Win32Desktop::watch(const std::vector<std::filesystem::path>& someRuleFiles) {
    return std::make_unique<Win32Watch>(someRuleFiles);
}

}  // namespace platform::win32
