// An X11 desktop through XCB, in the catalogue's terms: the root window's
// children (or the client windows inside window-manager frames) are the
// top-level windows; EWMH window types and states mark tool windows; the
// X-Resource extension names the owning process.
#pragma once

#include <xcb/res.h>

#include <unordered_map>

#include "platform/desktop.h"
#include "platform/x11/atoms.h"
#include "platform/x11/xcb_connection.h"

namespace platform::x11 {

class X11Desktop final : public Desktop {
public:
    // Connects to aDisplay; throws DesktopUnavailable when it cannot.
    explicit X11Desktop(const std::string& aDisplay);

    void enumerateWindows(const WindowVisitor& aVisitor) override;
    std::optional<WindowInfo> windowInfo(WindowHandle aHandle) override;
    std::u16string windowText(WindowHandle aHandle) override;
    std::optional<std::u16string> className(WindowHandle aHandle) override;
    std::optional<ProcessId> windowProcessId(WindowHandle aHandle) override;
    std::unique_ptr<ProcessSnapshot> snapshotProcesses() override;
    std::optional<std::uint32_t> setWindowText(WindowHandle aHandle, const std::u16string& aText) override;

    // X error code reported when the window is gone.
    static constexpr std::uint32_t kBadWindow = XCB_WINDOW;

private:
    // What one enumeration learned of a window; read by the per-window calls.
    struct WindowFacts {
        WindowInfo info;
        std::u16string title;
        std::u16string windowClass;
        ProcessId processId = 0;
    };

    std::vector<xcb_window_t> topLevelClients();
    std::vector<bool> haveWmState(const std::vector<xcb_window_t>& someWindows);
    // Returns the indexes still without a client.
    std::vector<std::size_t> placeListedClients(std::vector<xcb_window_t>& someClients,
                                                const std::vector<std::size_t>& anUnresolved,
                                                const std::vector<xcb_window_t>& someListed);
    void searchFramesForClients(std::vector<xcb_window_t>& someClients, std::vector<std::size_t> anUnresolved);
    void fetchFacts(const std::vector<xcb_window_t>& someWindows);
    ProcessId ownerOf(xcb_res_query_client_ids_cookie_t aCookie);
    const WindowFacts* factsOf(WindowHandle aHandle) const;

    XcbConnection fConnection;
    Atoms fAtoms;
    bool fHasResourceExtension = false;
    std::string fHostName;
    std::unordered_map<WindowHandle, WindowFacts> fFacts;
};

}  // namespace platform::x11
