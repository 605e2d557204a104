#include "platform/desktop_selection.h"
#include "platform/win32/win32_desktop.h"

namespace platform {

std::unique_ptr<Desktop> openDesktop() { return std::make_unique<win32::Win32Desktop>(); }

}  // namespace platform
