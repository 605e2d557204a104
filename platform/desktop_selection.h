// The one place that picks the desktop backend for this platform.
#pragma once

#include <memory>

#include "platform/desktop.h"

namespace platform {

// The desktop this process runs on. Throws DesktopUnavailable when it cannot
// be reached.
std::unique_ptr<Desktop> openDesktop();

}  // namespace platform
