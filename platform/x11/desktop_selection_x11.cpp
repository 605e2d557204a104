#include <cstdlib>

#include "platform/desktop_selection.h"
#include "platform/x11/x11_desktop.h"

namespace platform {

std::unique_ptr<Desktop> openDesktop() {
    const char* display = std::getenv("DISPLAY");
    return std::make_unique<x11::X11Desktop>(display == nullptr ? "" : display);
}

}  // namespace platform
