// Which windows are the top-level windows of an X11 desktop: the root
// window's children, or, where a window manager frames them, the client
// windows (those with WM_STATE) inside the frames. The window manager's
// client list says where to look; without one the frames are searched.
// A frame whose client the window manager is still taking in (reparented,
// but neither WM_STATE nor listed yet) stands for no one: the window with
// WM_CLASS inside it is the client.
// Every question is a few batched round trips, however many windows there are.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <vector>

#include "platform/x11/atoms.h"
#include "platform/x11/xcb_connection.h"

namespace platform::x11 {

class ClientTree {
public:
    // Reads through aConnection, which must outlive the tree.
    ClientTree(const XcbConnection& aConnection, const Atoms& someAtoms)
        : fConnection(aConnection), fAtoms(someAtoms) {}
    virtual ~ClientTree() = default;
    ClientTree(const ClientTree&) = delete;
    ClientTree& operator=(const ClientTree&) = delete;

    // Every top-level client window now, in the root's stacking order.
    virtual std::vector<xcb_window_t> topLevelClients();

    // For each child of the root, the client that stands for it now: itself,
    // or the first window with WM_STATE below it when it is a frame. Their
    // own subtrees only.
    virtual std::vector<xcb_window_t> clientsOfRootChildren(const std::vector<xcb_window_t>& someRootChildren);

private:
    std::vector<bool> haveWmState(const std::vector<xcb_window_t>& someWindows) {
        return haveProperty(someWindows, fAtoms.wmState);
    }
    std::vector<bool> haveProperty(const std::vector<xcb_window_t>& someWindows, xcb_atom_t aProperty);
    // Returns the indexes still without a client.
    std::vector<std::size_t> placeListedClients(std::vector<xcb_window_t>& someClients,
                                                const std::vector<std::size_t>& anUnresolved,
                                                const std::vector<xcb_window_t>& someListed);
    void searchFramesForClients(std::vector<xcb_window_t>& someClients, const std::vector<std::size_t>& anUnresolved);

    const XcbConnection& fConnection;
    const Atoms& fAtoms;
};

}  // namespace platform::x11
