// The atoms the X11 backend reads and writes, interned in one batch.
#pragma once

#include <xcb/xcb.h>

#include <vector>

namespace platform::x11 {

struct Atoms {
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t netWmName = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t compoundText = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowType = XCB_ATOM_NONE;
    xcb_atom_t netWmState = XCB_ATOM_NONE;
    xcb_atom_t netWmStateSkipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t netWmPid = XCB_ATOM_NONE;
    xcb_atom_t netClientList = XCB_ATOM_NONE;
    // Window types that make a window a tool window.
    std::vector<xcb_atom_t> toolWindowTypes;

    static Atoms intern(xcb_connection_t* aConnection);
};

}  // namespace platform::x11
