// The atoms the X11 backend reads and writes, interned in one batch.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <span>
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
    xcb_atom_t netSupportingWmCheck = XCB_ATOM_NONE;
    xcb_atom_t netWmDesktop = XCB_ATOM_NONE;
    xcb_atom_t netCurrentDesktop = XCB_ATOM_NONE;
    xcb_atom_t wmWindowRole = XCB_ATOM_NONE;
    xcb_atom_t netWmIconName = XCB_ATOM_NONE;
    xcb_atom_t titleRecord = XCB_ATOM_NONE;  // our own: the record left on a renamed window
    // Window types that make a window a tool window, and those that do not.
    std::vector<xcb_atom_t> toolWindowTypes;
    std::vector<xcb_atom_t> ordinaryWindowTypes;

    static Atoms intern(xcb_connection_t* aConnection);

    // Whether _NET_WM_WINDOW_TYPE, someTypes, makes a tool window. The types
    // come in order of preference, so the first one known here decides; a
    // window with none known is no tool window.
    bool isToolWindowType(std::span<const std::uint32_t> someTypes) const;
};

}  // namespace platform::x11
