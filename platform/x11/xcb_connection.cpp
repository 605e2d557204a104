/*
 * Opens X displays and turns XCB's error codes into DesktopUnavailable with a readable reason.
 * open() hands out a connection only once it shows no error and its screen is found; checkAlive()
 * asks for the error again later, for callers that wait in a loop.
 */
#include "platform/x11/xcb_connection.h"

#include "platform/desktop.h"

namespace platform::x11 {

std::string connectionErrorText(int anError) {
    switch (anError) {
        case XCB_CONN_ERROR:
            return "the connection failed or was closed (is an X server running there?)";
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
            return "an extension the connection needs is not supported";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "out of memory";
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
            return "a request was longer than the server accepts";
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "the display name cannot be parsed";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "the server has no such screen";
        default:
            return "XCB error " + std::to_string(anError);
    }
}

XcbConnection XcbConnection::open(const std::string& aDisplay) {
    if (aDisplay.empty()) throw DesktopUnavailable("Cannot open an X display: DISPLAY is not set");
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(aDisplay.c_str(), &screenNumber);
    // xcb_connect reports failure through an error code on the object it returns, not through
    // null, and that object still has to be disconnected.
    const int error = xcb_connection_has_error(connection);
    if (error != 0) {
        xcb_disconnect(connection);
        throw DesktopUnavailable("Cannot open X display \"" + aDisplay + "\": " + connectionErrorText(error));
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // With screenNumber 1 and a server of one screen, the single step brings rem to 0 and the
    // check below throws.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        throw DesktopUnavailable("Cannot open X display \"" + aDisplay + "\": the server has no such screen");
    }
    // The screen data belongs to the connection and is valid only as long as the connection is.
    return XcbConnection(connection, screens.data);
}

void XcbConnection::checkAlive() const {
    const int error = xcb_connection_has_error(fConnection);
    if (error != 0) throw DesktopUnavailable("Lost the X display: " + connectionErrorText(error));
}

}  // namespace platform::x11
