#include "platform/desktop_selection.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_window_picker.h"

namespace platform {

std::unique_ptr<Desktop> openDesktop() { return std::make_unique<win32::Win32Desktop>(); }

std::unique_ptr<WindowPicker> openWindowPicker() { return std::make_unique<win32::Win32WindowPicker>(); }

}  // namespace platform
