// Move-only owners of an XCB connection and of XCB's malloc'd replies.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace platform::x11 {

struct FreeDeleter {
    void operator()(void* aPointer) const noexcept { std::free(aPointer); }
};

// A reply or error from XCB, freed when it goes.
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

class XcbConnection {
public:
    // Connects to aDisplay (as in $DISPLAY). Throws DesktopUnavailable naming
    // the display and the reason when it cannot.
    static XcbConnection open(const std::string& aDisplay);

    ~XcbConnection() noexcept {
        if (fConnection != nullptr) xcb_disconnect(fConnection);
    }
    XcbConnection(XcbConnection&& anOther) noexcept
        : fConnection(std::exchange(anOther.fConnection, nullptr)), fScreen(anOther.fScreen) {}
    XcbConnection& operator=(XcbConnection&&) = delete;
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const noexcept { return fConnection; }
    xcb_window_t root() const noexcept { return fScreen->root; }

    // Throws DesktopUnavailable when the connection has broken.
    void checkAlive() const;

private:
    XcbConnection(xcb_connection_t* aConnection, xcb_screen_t* aScreen) noexcept
        : fConnection(aConnection), fScreen(aScreen) {}

    xcb_connection_t* fConnection;
    xcb_screen_t* fScreen;
};

// What an xcb_connection_has_error code means, in words.
std::string connectionErrorText(int anError);

}  // namespace platform::x11
