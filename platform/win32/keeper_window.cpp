#include "platform/win32/keeper_window.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "platform/win32/last_error.h"

namespace platform::win32 {
namespace {

thread_local KeeperWindow* tKeeperOfThisThread = nullptr;

// How long a request waits for a keeper whose object is there to show its
// window: it makes the window right after taking the object.
constexpr std::chrono::milliseconds kWindowWait{2000};

HWND findKeeperWindow(const std::wstring& aClass) {
    const auto deadline = std::chrono::steady_clock::now() + kWindowWait;
    for (;;) {
        if (const HWND window = FindWindowW(aClass.c_str(), nullptr)) return window;
        if (std::chrono::steady_clock::now() >= deadline) return nullptr;
        Sleep(20);
    }
}

}  // namespace

UINT keeperRequestMessage() {
    static const UINT message = RegisterWindowMessageW(L"quelvane.keeper.request");
    return message;
}

KeeperWindow::KeeperWindow(const std::wstring& aClassName) : fClassName(aClassName) {
    if (tKeeperOfThisThread != nullptr) throw std::logic_error("this thread has a keeper window already");
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = fClassName.c_str();
    if (!RegisterClassExW(&windowClass)) throwLastError("RegisterClassExW");
    // Never shown; a tool window stays out of the taskbar and Alt+Tab all the same.
    fHandle = CreateWindowExW(WS_EX_TOOLWINDOW, fClassName.c_str(), L"quelvane", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, windowClass.hInstance, this);
    if (fHandle == nullptr) {
        const DWORD error = GetLastError();
        UnregisterClassW(fClassName.c_str(), GetModuleHandleW(nullptr));
        throwWindowsError(error, "CreateWindowExW");
    }
    tKeeperOfThisThread = this;
}

KeeperWindow::~KeeperWindow() {
    tKeeperOfThisThread = nullptr;
    SetWindowLongPtrW(fHandle, GWLP_USERDATA, 0);
    DestroyWindow(fHandle);
    UnregisterClassW(fClassName.c_str(), GetModuleHandleW(nullptr));
}

std::vector<KeeperCommand> KeeperWindow::takeCommands() { return std::exchange(fCommands, {}); }

KeeperWindow* KeeperWindow::ofThisThread() { return tKeeperOfThisThread; }

LRESULT CALLBACK KeeperWindow::procedure(HWND aWindow, UINT aMessage, WPARAM aWParam, LPARAM anLParam) {
    if (aMessage == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(anLParam);
        auto* creator = static_cast<KeeperWindow*>(creation->lpCreateParams);
        // Messages come before CreateWindowExW returns the handle.
        creator->fHandle = aWindow;
        SetWindowLongPtrW(aWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creator));
    }
    auto* self = reinterpret_cast<KeeperWindow*>(GetWindowLongPtrW(aWindow, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(aWindow, aMessage, aWParam, anLParam);
    return self->handle(aMessage, aWParam, anLParam);
}

LRESULT KeeperWindow::handle(UINT aMessage, WPARAM aWParam, LPARAM anLParam) {
    if (aMessage == keeperRequestMessage()) {
        if (aWParam == kRequestReload) {
            queue(KeeperCommand::reload);
        } else if (aWParam == kRequestStop) {
            queueStop(u"/STOP");
        } else if (aWParam == kRequestPause || aWParam == kRequestResume) {
            queue(aWParam == kRequestPause ? KeeperCommand::pause : KeeperCommand::resume);
        } else if (aWParam == kRequestHold || aWParam == kRequestLetGo) {
            fHoldRequests.push_back({static_cast<std::uintptr_t>(anLParam), aWParam == kRequestHold});
        } else {
            return 0;
        }
        return kKeeperAcknowledged;
    }
    if (fListener != nullptr) {
        if (const std::optional<LRESULT> result = fListener->onMessage(aMessage, aWParam, anLParam)) return *result;
    }
    switch (aMessage) {
    case WM_CLOSE:
        // As taskkill without /F asks: an orderly end, status 0.
        queueStop(u"WM_CLOSE");
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        // The process ends once this returns; every line is on disk already.
        if (aWParam) queueStop(u"the end of the session");
        return 0;
    default:
        return DefWindowProcW(fHandle, aMessage, aWParam, anLParam);
    }
}

std::unique_ptr<Win32KeeperClaim> claimKeeper(const KeeperNames& aNames) {
    UniqueHandle object(CreateMutexW(nullptr, FALSE, aNames.object.c_str()));
    if (!object) throwLastError("CreateMutexW");
    if (GetLastError() == ERROR_ALREADY_EXISTS) return nullptr;
    return std::make_unique<Win32KeeperClaim>(std::move(object), aNames.windowClass);
}

namespace {

KeeperAnswer sendRequest(const KeeperNames& aNames, WPARAM aCode, LPARAM anArgument, std::chrono::milliseconds aWait) {
    const UniqueHandle object(OpenMutexW(SYNCHRONIZE, FALSE, aNames.object.c_str()));
    if (!object) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return KeeperAnswer::noKeeper;
        throwLastError("OpenMutexW");
    }
    const HWND window = findKeeperWindow(aNames.windowClass);
    if (window == nullptr) return KeeperAnswer::noKeeper;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // Opened before the request: the process is known even once it has ended.
    const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, keeperRequestMessage(), aCode, anArgument, SMTO_BLOCK,
                             static_cast<UINT>(aWait.count()), &answer)) {
        const DWORD error = GetLastError();
        if (!IsWindow(window)) return KeeperAnswer::noKeeper;
        // Timed out: a keeper that does not answer (stopped in a debugger, stuck).
        if (error == ERROR_TIMEOUT || error == 0) return KeeperAnswer::noAnswer;
        throwWindowsError(error, "the keeper did not answer");
    }
    if (answer != static_cast<DWORD_PTR>(kKeeperAcknowledged)) {
        throw std::runtime_error("a window of the keeper's class did not answer as a keeper");
    }
    if (aCode != kRequestStop) return KeeperAnswer::done;
    if (!process) throwLastError("OpenProcess");
    const DWORD waited = WaitForSingleObject(process.get(), static_cast<DWORD>(aWait.count()));
    if (waited == WAIT_FAILED) throwLastError("WaitForSingleObject");
    return waited == WAIT_OBJECT_0 ? KeeperAnswer::done : KeeperAnswer::stillRunning;
}

}  // namespace

KeeperAnswer tellKeeper(const KeeperNames& aNames, KeeperCommand aCommand, std::chrono::milliseconds aWait) {
    WPARAM code = 0;
    switch (aCommand) {
    case KeeperCommand::reload:
        code = kRequestReload;
        break;
    case KeeperCommand::stop:
        code = kRequestStop;
        break;
    case KeeperCommand::pause:
        code = kRequestPause;
        break;
    case KeeperCommand::resume:
        code = kRequestResume;
        break;
    }
    return sendRequest(aNames, code, 0, aWait);
}

KeeperAnswer tellKeeper(const KeeperNames& aNames, WindowHoldRequest aRequest, std::chrono::milliseconds aWait) {
    return sendRequest(aNames, aRequest.hold ? kRequestHold : kRequestLetGo, static_cast<LPARAM>(aRequest.window), aWait);
}

}  // namespace platform::win32
