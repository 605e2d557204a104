// Asking for window properties and reading the replies, for the backend's
// batched reads: every request first, then every reply.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "platform/x11/xcb_connection.h"

namespace platform::x11 {

using PropertyReply = XcbReply<xcb_get_property_reply_t>;

inline xcb_get_property_cookie_t askProperty(xcb_connection_t* aConnection, xcb_window_t aWindow,
                                             xcb_atom_t aProperty, uint32_t aLength) {
    return xcb_get_property(aConnection, 0, aWindow, aProperty, XCB_GET_PROPERTY_TYPE_ANY, 0, aLength);
}

// The reply, and whether the window was still there to answer.
inline PropertyReply collect(xcb_connection_t* aConnection, xcb_get_property_cookie_t aCookie, bool& aWindowGone) {
    xcb_generic_error_t* error = nullptr;
    PropertyReply reply(xcb_get_property_reply(aConnection, aCookie, &error));
    if (error != nullptr) {
        if (error->error_code == XCB_WINDOW) aWindowGone = true;
        std::free(error);
    }
    return reply;
}

// The value of an 8-bit property; empty for any other.
inline std::string_view bytesOf(const PropertyReply& aReply) {
    if (!aReply || aReply->format != 8) return {};
    return {static_cast<const char*>(xcb_get_property_value(aReply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(aReply.get()))};
}

// The value of a 32-bit property; empty for any other.
inline std::span<const uint32_t> longsOf(const PropertyReply& aReply) {
    if (!aReply || aReply->format != 32) return {};
    return {static_cast<const uint32_t*>(xcb_get_property_value(aReply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(aReply.get())) / 4};
}

}  // namespace platform::x11
