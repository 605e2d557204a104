#include "platform/win32/win32_window_picker.h"

#include <windows.h>

#include <optional>
#include <system_error>

#include "platform/win32/last_error.h"
#include "platform/win32/unique_handle.h"

namespace platform::win32 {
namespace {

struct UnhookHook {
    void operator()(HHOOK aHook) const noexcept { UnhookWindowsHookEx(aHook); }
};
using UniqueHook = UniqueResource<HHOOK, UnhookHook>;

// A timer of the thread (no window), killed with the object.
class ThreadTimer {
public:
    explicit ThreadTimer(UINT aMilliseconds) : fId(SetTimer(nullptr, 0, aMilliseconds, nullptr)) {
        if (fId == 0) throwLastError("SetTimer");
    }
    ~ThreadTimer() { KillTimer(nullptr, fId); }
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;
    UINT_PTR id() const { return fId; }

private:
    UINT_PTR fId;
};

// Posted to the picking thread once the answer is known.
constexpr UINT kPickDone = WM_APP + 0x51;

// What the hooks saw; a hook procedure has no argument of the caller's own,
// and runs on the thread that set it, inside that thread's message wait.
struct PickState {
    std::optional<PickedWindow::Outcome> outcome;
    POINT at{};
    // The button of the answering press: its release is kept from
    // applications too, then the pick ends.
    WPARAM awaitedRelease = 0;
};
thread_local PickState* tPicking = nullptr;

void finish() { PostThreadMessageW(GetCurrentThreadId(), kPickDone, 0, 0); }

LRESULT CALLBACK mouseHook(int aCode, WPARAM aMessage, LPARAM anLParam) {
    PickState* state = tPicking;
    if (aCode != HC_ACTION || state == nullptr) return CallNextHookEx(nullptr, aCode, aMessage, anLParam);
    const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(anLParam);
    if (!state->outcome) {
        if (aMessage == WM_LBUTTONDOWN) {
            state->outcome = PickedWindow::Outcome::picked;
            state->at = event->pt;
            state->awaitedRelease = WM_LBUTTONUP;
            return 1;
        }
        if (aMessage == WM_RBUTTONDOWN) {
            state->outcome = PickedWindow::Outcome::cancelled;
            state->awaitedRelease = WM_RBUTTONUP;
            return 1;
        }
    } else if (aMessage == state->awaitedRelease) {
        finish();
        return 1;
    }
    return CallNextHookEx(nullptr, aCode, aMessage, anLParam);
}

LRESULT CALLBACK keyboardHook(int aCode, WPARAM aMessage, LPARAM anLParam) {
    PickState* state = tPicking;
    if (aCode != HC_ACTION || state == nullptr) return CallNextHookEx(nullptr, aCode, aMessage, anLParam);
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(anLParam);
    if (!state->outcome && event->vkCode == VK_ESCAPE && (aMessage == WM_KEYDOWN || aMessage == WM_SYSKEYDOWN)) {
        state->outcome = PickedWindow::Outcome::cancelled;
        finish();
        return 1;
    }
    return CallNextHookEx(nullptr, aCode, aMessage, anLParam);
}

// The hooks' state for the time of one pick.
class PickingOnThisThread {
public:
    explicit PickingOnThisThread(PickState& aState) { tPicking = &aState; }
    ~PickingOnThisThread() { tPicking = nullptr; }
    PickingOnThisThread(const PickingOnThisThread&) = delete;
    PickingOnThisThread& operator=(const PickingOnThisThread&) = delete;
};

UniqueHook hook(int aKind, HOOKPROC aProcedure) {
    UniqueHook hooked(SetWindowsHookExW(aKind, aProcedure, GetModuleHandleW(nullptr), 0));
    if (!hooked) throw PickUnavailable("The mouse and the keyboard cannot be watched: " +
                                            std::system_category().message(static_cast<int>(GetLastError())));
    return hooked;
}

// Hooks do not exclude each other as an X grab does: two picks at once would
// both wait, the newest taking the keys. A named object of the session, made
// by the first pick and gone with its last handle (the system closes it with
// a process, however that ends), refuses the second.
UniqueHandle claimThePick() {
    UniqueHandle claim(CreateMutexW(nullptr, FALSE, L"Local\\quelvane.pick"));
    if (!claim) throwLastError("CreateMutexW");
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        throw PickUnavailable("Another window pick is under way; finish or cancel it first");
    }
    return claim;
}

HWND topLevelWindowAt(POINT aPoint) {
    const HWND under = WindowFromPoint(aPoint);
    const HWND topLevel = under == nullptr ? nullptr : GetAncestor(under, GA_ROOT);
    return topLevel == GetDesktopWindow() ? nullptr : topLevel;
}

}  // namespace

PickedWindow Win32WindowPicker::pick(std::chrono::milliseconds aLimit, const std::function<void()>& anIsReady) {
    const UniqueHandle onlyPick = claimThePick();
    PickState state;
    const PickingOnThisThread picking(state);
    const UniqueHook mouse = hook(WH_MOUSE_LL, mouseHook);
    const UniqueHook keyboard = hook(WH_KEYBOARD_LL, keyboardHook);
    const ThreadTimer limit(static_cast<UINT>(aLimit.count()));
    if (anIsReady) anIsReady();
    MSG message;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1) throwLastError("GetMessageW");
        // WM_QUIT: the thread's owner wants it back.
        if (got == 0) return {PickedWindow::Outcome::cancelled, 0};
        if (message.hwnd == nullptr && message.message == kPickDone) break;
        if (message.hwnd == nullptr && message.message == WM_TIMER && message.wParam == limit.id()) {
            if (!state.outcome) return {PickedWindow::Outcome::timedOut, 0};
            // Pressed, but its release never came: answer all the same.
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (state.outcome != PickedWindow::Outcome::picked) return {PickedWindow::Outcome::cancelled, 0};
    const HWND window = topLevelWindowAt(state.at);
    if (window == nullptr) return {PickedWindow::Outcome::nothing, 0};
    return {PickedWindow::Outcome::picked, reinterpret_cast<WindowHandle>(window)};
}

}  // namespace platform::win32
