// The one place that picks the desktop backend for this platform.
#pragma once

#include <memory>
#include <stdexcept>

#include "platform/desktop.h"

namespace platform {

// The desktop cannot be reached, or was lost during the run. The message says
// which desktop and why; the run must end with it, never go on as if the
// desktop were empty.
class DesktopUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The desktop this process runs on. Throws DesktopUnavailable when it cannot
// be reached.
std::unique_ptr<Desktop> openDesktop();

}  // namespace platform
