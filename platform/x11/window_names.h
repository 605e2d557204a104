// A client's titles and icon names, read in one round trip, for renaming it:
// _NET_WM_NAME and WM_NAME, _NET_WM_ICON_NAME and WM_ICON_NAME, each as a
// read keeps it, or none where the window has none of that name.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/x11/atoms.h"
#include "platform/x11/xlib_text.h"

namespace platform::x11 {

struct WindowNames {
    // A _NET_WM_NAME or _NET_WM_ICON_NAME of another type than UTF8_STRING
    // reads as none, as window managers pass over it.
    std::optional<std::u16string> netWmName;
    std::optional<std::u16string> wmName;
    std::optional<std::u16string> netWmIconName;
    std::optional<std::u16string> wmIconName;

    // The title and the icon name as readers take them: the EWMH one, else the ICCCM one.
    const std::optional<std::u16string>& title() const { return netWmName ? netWmName : wmName; }
    const std::optional<std::u16string>& iconName() const { return netWmIconName ? netWmIconName : wmIconName; }
};

// The bits of IconNames::unset on X11.
inline constexpr std::uint8_t kNetWmIconNameUnset = 1;
inline constexpr std::uint8_t kWmIconNameUnset = 2;

// nullopt when the window is gone.
std::optional<WindowNames> readWindowNames(xcb_connection_t* aConnection, const Atoms& someAtoms,
                                           XlibTextConverter& aConverter, xcb_window_t aWindow);

}  // namespace platform::x11
