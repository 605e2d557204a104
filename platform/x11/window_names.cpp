#include "platform/x11/window_names.h"

#include "platform/x11/property_reply.h"
#include "platform/x11/property_text.h"

namespace platform::x11 {
namespace {

constexpr uint32_t kNameLength = 1024;  // 32-bit units: as a title is read

std::optional<std::u16string> ewmhText(const PropertyReply& aReply, const Atoms& someAtoms) {
    if (!aReply || aReply->type != someAtoms.utf8String) return std::nullopt;
    return decodePropertyText(bytesOf(aReply), PropertyEncoding::Utf8);
}

std::optional<std::u16string> icccmText(const PropertyReply& aReply, const Atoms& someAtoms,
                                        XlibTextConverter& aConverter) {
    if (!aReply || aReply->type == XCB_ATOM_NONE) return std::nullopt;
    if (aReply->type == someAtoms.compoundText) return decodeCompoundText(bytesOf(aReply), aConverter);
    return decodePropertyText(bytesOf(aReply), aReply->type == someAtoms.utf8String ? PropertyEncoding::Utf8
                                                                                     : PropertyEncoding::Latin1);
}

}  // namespace

std::optional<WindowNames> readWindowNames(xcb_connection_t* aConnection, const Atoms& someAtoms,
                                           XlibTextConverter& aConverter, xcb_window_t aWindow) {
    const xcb_get_property_cookie_t cookies[] = {
        askProperty(aConnection, aWindow, someAtoms.netWmName, kNameLength),
        askProperty(aConnection, aWindow, XCB_ATOM_WM_NAME, kNameLength),
        askProperty(aConnection, aWindow, someAtoms.netWmIconName, kNameLength),
        askProperty(aConnection, aWindow, XCB_ATOM_WM_ICON_NAME, kNameLength),
    };
    bool gone = false;
    const PropertyReply netWmName = collect(aConnection, cookies[0], gone);
    const PropertyReply wmName = collect(aConnection, cookies[1], gone);
    const PropertyReply netWmIconName = collect(aConnection, cookies[2], gone);
    const PropertyReply wmIconName = collect(aConnection, cookies[3], gone);
    if (gone) return std::nullopt;
    return WindowNames{ewmhText(netWmName, someAtoms), icccmText(wmName, someAtoms, aConverter),
                       ewmhText(netWmIconName, someAtoms), icccmText(wmIconName, someAtoms, aConverter)};
}

}  // namespace platform::x11
