#include "platform/x11/atoms.h"

#include <algorithm>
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
    static constexpr std::string_view kOrdinaryTypes[] = {"_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                                                          "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_SPLASH"};
    static constexpr std::string_view kNamed[] = {"WM_STATE",          "_NET_WM_NAME",  "UTF8_STRING",
                                                  "COMPOUND_TEXT",     "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                                  "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_PID", "_NET_CLIENT_LIST",
                                                  "_QUELVANE_TITLE_RECORD", "_NET_WM_DESKTOP", "_NET_CURRENT_DESKTOP",
                                                  "_NET_SUPPORTING_WM_CHECK", "WM_WINDOW_ROLE", "_NET_WM_ICON_NAME"};

    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const auto& names : {std::span<const std::string_view>(kNamed), std::span<const std::string_view>(kToolTypes),
                              std::span<const std::string_view>(kOrdinaryTypes)}) {
        for (const std::string_view name : names) {
            cookies.push_back(xcb_intern_atom(aConnection, 0, static_cast<uint16_t>(name.size()), name.data()));
        }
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
    result.titleRecord = atoms[9];
    result.netWmDesktop = atoms[10];
    result.netCurrentDesktop = atoms[11];
    result.netSupportingWmCheck = atoms[12];
    result.wmWindowRole = atoms[13];
    result.netWmIconName = atoms[14];
    const auto toolTypes = atoms.begin() + std::size(kNamed);
    const auto ordinaryTypes = toolTypes + std::size(kToolTypes);
    result.toolWindowTypes.assign(toolTypes, ordinaryTypes);
    result.ordinaryWindowTypes.assign(ordinaryTypes, atoms.end());
    return result;
}

bool Atoms::isToolWindowType(std::span<const std::uint32_t> someTypes) const {
    const auto listed = [](const std::vector<xcb_atom_t>& someAtoms, std::uint32_t anAtom) {
        return anAtom != XCB_ATOM_NONE && std::find(someAtoms.begin(), someAtoms.end(), anAtom) != someAtoms.end();
    };
    for (const std::uint32_t type : someTypes) {
        if (listed(toolWindowTypes, type)) return true;
        if (listed(ordinaryWindowTypes, type)) return false;
    }
    return false;
}

}  // namespace platform::x11
