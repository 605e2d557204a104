// The keeper's own window: hidden and top-level, so that it hears what the
// system broadcasts (the taskbar's restart, the end of the session), and of
// a class by which other processes of the session find it. Requests sent to
// it and commands from its menu queue up for the watch to take.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/session_keeper.h"
#include "platform/win32/unique_handle.h"

namespace platform::win32 {

// The message other processes send the keeper: wParam a KeeperRequestCode,
// lParam the window of a hold or a let-go; a keeper answers kKeeperAcknowledged.
UINT keeperRequestMessage();
inline constexpr LRESULT kKeeperAcknowledged = 0x51564B;
enum KeeperRequestCode : WPARAM {
    kRequestReload = 1, kRequestStop = 2, kRequestPause = 3, kRequestResume = 4, kRequestHold = 5, kRequestLetGo = 6
};

class KeeperWindow {
public:
    // Sees the window's messages before the window does; what it answers
    // is the message's result.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual std::optional<LRESULT> onMessage(UINT aMessage, WPARAM aWParam, LPARAM anLParam) = 0;
    };

    // Throws std::system_error when the window cannot be made.
    explicit KeeperWindow(const std::wstring& aClassName);
    ~KeeperWindow();
    KeeperWindow(const KeeperWindow&) = delete;
    KeeperWindow& operator=(const KeeperWindow&) = delete;

    HWND handle() const { return fHandle; }
    void setListener(Listener* aListener) { fListener = aListener; }

    void queue(KeeperCommand aCommand) { fCommands.push_back(aCommand); }
    // A stop, and what asked for it (a literal) as the keeper's last line names it.
    void queueStop(std::u16string_view aCause) {
        if (fStopCause.empty()) fStopCause = aCause;
        queue(KeeperCommand::stop);
    }
    std::u16string_view stopCause() const { return fStopCause; }
    bool hasCommands() const { return !fCommands.empty() || !fHoldRequests.empty(); }
    std::vector<KeeperCommand> takeCommands();
    std::vector<WindowHoldRequest> takeHoldRequests() { return std::exchange(fHoldRequests, {}); }

    // What the watch is doing, passed on to whoever shows it (the icon's tooltip).
    using StateSink = std::function<void(std::size_t aRules, std::size_t aHeld, bool aPaused)>;
    void setStateSink(StateSink aSink) { fStateSink = std::move(aSink); }
    void showState(std::size_t aRules, std::size_t aHeld, bool aPaused) {
        if (fStateSink) fStateSink(aRules, aHeld, aPaused);
    }

    // The keeper window of the calling thread, whose messages the thread's
    // wait dispatches; nullptr when there is none.
    static KeeperWindow* ofThisThread();

private:
    static LRESULT CALLBACK procedure(HWND aWindow, UINT aMessage, WPARAM aWParam, LPARAM anLParam);
    LRESULT handle(UINT aMessage, WPARAM aWParam, LPARAM anLParam);

    std::wstring fClassName;
    HWND fHandle = nullptr;
    Listener* fListener = nullptr;
    std::vector<KeeperCommand> fCommands;
    std::vector<WindowHoldRequest> fHoldRequests;
    std::u16string_view fStopCause;
    StateSink fStateSink;
};

// The names a keeper goes by in the session: the named object it holds
// (in the session's own Local\ namespace) and its window's class.
struct KeeperNames {
    std::wstring object = L"Local\\quelvane.keeper";
    std::wstring windowClass = L"quelvane.keeper";
};

// The claim: the named object, held while the keeper lives (the system
// closes it with the process, however that ends), and the keeper's window.
class Win32KeeperClaim final : public KeeperClaim {
public:
    Win32KeeperClaim(UniqueHandle anObject, const std::wstring& aWindowClass)
        : fObject(std::move(anObject)), fWindow(aWindowClass) {}
    KeeperWindow& window() { return fWindow; }

private:
    UniqueHandle fObject;
    KeeperWindow fWindow;
};

// nullptr when another keeper holds aNames' object.
std::unique_ptr<Win32KeeperClaim> claimKeeper(const KeeperNames& aNames);
// Sends the request to aNames' keeper window and waits for its answer, and
// after a stop for its process to end, each at most aWait: a window that
// does not answer in time (a hung keeper) gives noAnswer.
KeeperAnswer tellKeeper(const KeeperNames& aNames, KeeperCommand aCommand, std::chrono::milliseconds aWait);
KeeperAnswer tellKeeper(const KeeperNames& aNames, WindowHoldRequest aRequest, std::chrono::milliseconds aWait);

}  // namespace platform::win32
