// An X11 desktop through XCB, in the catalogue's terms: the root window's
// children (or the client windows inside window-manager frames) are the
// top-level windows; EWMH window types and states mark tool windows; the
// X-Resource extension names the owning process.
#pragma once

#include <xcb/res.h>

#include <unordered_map>
#include <vector>

#include "platform/desktop.h"
#include "platform/x11/atoms.h"
#include "platform/x11/xcb_connection.h"

namespace platform::x11 {

class X11Desktop final : public Desktop {
public:
    // Connects to aDisplay; throws DesktopUnavailable when it cannot.
    explicit X11Desktop(const std::string& aDisplay);

    void enumerateWindows(const WindowVisitor& aVisitor) override;
    std::optional<WindowFacts> windowFacts(WindowHandle aHandle) override;
    std::optional<std::u16string> wholeTitle(WindowHandle aHandle) override;
    std::unique_ptr<ProcessSnapshot> snapshotProcesses() override;
    SetTitleResult setWindowText(WindowHandle aHandle, const std::u16string& aText) override;
    SetTitleResult windowGone() const override { return SetTitleResult::gone(XCB_WINDOW); }  // BadWindow
    std::unique_ptr<DesktopWatch> watch(const std::vector<std::filesystem::path>& someRuleFiles) override;

private:

    std::vector<xcb_window_t> topLevelClients();
    std::vector<bool> haveWmState(const std::vector<xcb_window_t>& someWindows);
    // Returns the indexes still without a client.
    std::vector<std::size_t> placeListedClients(std::vector<xcb_window_t>& someClients,
                                                const std::vector<std::size_t>& anUnresolved,
                                                const std::vector<xcb_window_t>& someListed);
    void searchFramesForClients(std::vector<xcb_window_t>& someClients, std::vector<std::size_t> anUnresolved);
    // The client that stands for one root child: itself, or the first window
    // with WM_STATE below it when it is a frame. Its own subtree only.
    xcb_window_t clientOfRootChild(xcb_window_t aRootChild);
    // The facts of every window, read in a batch; nullopt for a window gone.
    std::vector<std::optional<WindowFacts>> fetchFacts(const std::vector<xcb_window_t>& someWindows);
    ProcessId ownerOf(xcb_res_query_client_ids_cookie_t aCookie);

    XcbConnection fConnection;
    Atoms fAtoms;
    bool fHasResourceExtension = false;
    std::string fHostName;
};

}  // namespace platform::x11
