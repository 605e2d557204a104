/*
 * Builds the X11 implementations behind the platform's factory functions; both read DISPLAY anew
 * at each call, and an unset variable is passed on as an empty name.
 */
#include <cstdlib>

#include "platform/desktop_selection.h"
#include "platform/window_picker.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_window_picker.h"

namespace platform {

namespace {

std::string displayName() {
    const char* display = std::getenv("DISPLAY");
    return display == nullptr ? "" : display;
}

}  // namespace

std::unique_ptr<Desktop> openDesktop() { return std::make_unique<x11::X11Desktop>(displayName()); }

std::unique_ptr<WindowPicker> openWindowPicker() { return std::make_unique<x11::X11WindowPicker>(displayName()); }

}  // namespace platform
