// Picking a window on X11: the pointer grabbed on the root window with a
// crosshair, the keyboard grabbed for Escape, and the root's child under a
// left click resolved from a window manager's frame to its client, as the
// catalogue resolves it. Its own connection: the grabs end with it.
#pragma once

#include <string>

#include "platform/window_picker.h"
#include "platform/x11/atoms.h"
#include "platform/x11/client_tree.h"
#include "platform/x11/xcb_connection.h"

namespace platform::x11 {

class X11WindowPicker final : public WindowPicker {
public:
    // Connects to aDisplay; throws DesktopUnavailable when it cannot.
    explicit X11WindowPicker(const std::string& aDisplay);

    PickedWindow pick(std::chrono::milliseconds aLimit, const std::function<void()>& anIsReady) override;

private:
    XcbConnection fConnection;
    Atoms fAtoms;
    ClientTree fClientTree;
};

}  // namespace platform::x11
