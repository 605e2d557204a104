#include "platform/x11/atoms.h"

#include <cstring>
#include <string_view>

#include "platform/x11/xcb_connection.h"

namespace platform::x11 {

Atoms Atoms::intern(xcb_connection_t* aConnection) {
    static constexpr std::string_view kToolTypes[] = {
        "_NET_WM_WINDOW_TYPE_UTILITY",      "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_MENU",
        "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP",
        "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_COMBO",   "_NET_WM_WINDOW_TYPE_DND",
        "_NET_WM_WINDOW_TYPE_DOCK"};
    static constexpr std::string_view kNamed[] = {"WM_STATE",          "_NET_WM_NAME",  "UTF8_STRING",
                                                  "COMPOUND_TEXT",     "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                                  "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_PID", "_NET_CLIENT_LIST"};

    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const std::string_view name : kNamed) {
        cookies.push_back(xcb_intern_atom(aConnection, 0, static_cast<uint16_t>(name.size()), name.data()));
    }
    for (const std::string_view name : kToolTypes) {
        cookies.push_back(xcb_intern_atom(aConnection, 0, static_cast<uint16_t>(name.size()), name.data()));
    }
    std::vector<xcb_atom_t> atoms;
    for (const xcb_intern_atom_cookie_t cookie : cookies) {
        const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(aConnection, cookie, nullptr));
        atoms.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
    }
    Atoms result;
    result.wmState = atoms[0];
    result.netWmName = atoms[1];
    result.utf8String = atoms[2];
    result.compoundText = atoms[3];
    result.netWmWindowType = atoms[4];
    result.netWmState = atoms[5];
    result.netWmStateSkipTaskbar = atoms[6];
    result.netWmPid = atoms[7];
    result.netClientList = atoms[8];
    result.toolWindowTypes.assign(atoms.begin() + std::size(kNamed), atoms.end());
    return result;
}

}  // namespace platform::x11
