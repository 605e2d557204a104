// A desktop held in memory, for tests: windows and processes are state that
// the test sets up and the tool reads and changes through the same seam as the
// real backends. It can also play the faults of a real desktop: a window that
// vanishes, a process that is gone, a snapshot that fails, a window that
// refuses a new title or whose thread hangs.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace platform::memory {

// Error codes the in-memory desktop reports, with their Win32 values.
inline constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;  // ERROR_INVALID_WINDOW_HANDLE
inline constexpr std::uint32_t kErrorTimeout = 0x5B4;            // ERROR_TIMEOUT

struct WindowSpec {
    std::u16string title;
    std::u16string className = u"Window";
    ProcessId processId = 0;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
};

class MemoryDesktop : public Desktop {
public:
    struct Window {
        WindowHandle handle = 0;
        WindowSpec spec;
        bool vanished = false;                     // destroyed: nothing about it can be read
        std::optional<std::uint32_t> refusalCode;  // set: title changes fail with this code
        bool hung = false;                         // its thread no longer answers
        std::optional<int> readsBeforeVanishing;   // set: it is destroyed while being read
    };

    // Windows are enumerated in the order they were added.
    WindowHandle addWindow(WindowSpec aSpec);
    void addProcess(ProcessId aProcessId, std::u16string anExeName);
    void removeProcess(ProcessId aProcessId);

    void destroyWindow(WindowHandle aHandle);
    // The window is destroyed after aReads more reads of it (information,
    // title, class, process), as if it closed while being catalogued.
    void vanishAfterReads(WindowHandle aHandle, int aReads);
    void refuseTitleChanges(WindowHandle aHandle, std::uint32_t anErrorCode);
    void hangWindow(WindowHandle aHandle);
    void failSnapshots(bool aFail) { fSnapshotsFail = aFail; }
    // Runs before each window is handed to the enumeration, so that a test can
    // change the desktop while it is being enumerated.
    void onEnumerate(std::function<void(WindowHandle)> aHook) { fEnumerationHook = std::move(aHook); }

    const Window& window(WindowHandle aHandle) const;
    const std::vector<Window>& windows() const { return fWindows; }
    const std::map<ProcessId, std::u16string>& processes() const { return fProcesses; }
    bool snapshotsFail() const { return fSnapshotsFail; }
    int snapshotsTaken() const { return fSnapshotsTaken; }
    int enumerations() const { return fEnumerations; }

    void enumerateWindows(const WindowVisitor& aVisitor) override;
    std::optional<WindowInfo> windowInfo(WindowHandle aHandle) override;
    std::u16string windowText(WindowHandle aHandle) override;
    std::optional<std::u16string> className(WindowHandle aHandle) override;
    std::optional<ProcessId> windowProcessId(WindowHandle aHandle) override;
    std::unique_ptr<ProcessSnapshot> snapshotProcesses() override;
    std::optional<std::uint32_t> setWindowText(WindowHandle aHandle, const std::u16string& aText) override;

private:
    static constexpr WindowHandle kFirstHandle = 0x10010;
    static constexpr WindowHandle kHandleStep = 0x10;

    Window* findWindow(WindowHandle aHandle);
    Window& windowRef(WindowHandle aHandle);
    Window* liveWindow(WindowHandle aHandle);  // nullptr when gone
    Window* readWindow(WindowHandle aHandle);  // liveWindow, counting a read

    std::vector<Window> fWindows;
    std::map<ProcessId, std::u16string> fProcesses;
    std::function<void(WindowHandle)> fEnumerationHook;
    bool fSnapshotsFail = false;
    int fSnapshotsTaken = 0;
    int fEnumerations = 0;
};

}  // namespace platform::memory
