// Renaming a window and saying so: the lines of one rule section, the same for
// a plain run's rules and for every title the keeper writes later.
#pragma once

#include <string>

#include "platform/desktop.h"
#include "platform/line_writer.h"

namespace quelvane {

// What a window is known by besides its handle: a closed window's handle can
// name another application's window at once.
struct WindowIdentity {
    std::u16string windowClass;
    platform::ProcessId processId = 0;
    bool operator==(const WindowIdentity&) const = default;
};

// "Processing " and the section name: the first line of every section.
std::u16string processingLine(const std::u16string& aSection);

// Writes "Processing SECTION", gives aWindow aTitle, and writes the outcome:
// "-- Success" or the failure line. With anIdentity, a window whose class or
// owning process is no longer that one is gone and left alone.
platform::SetTitleResult renameAndReport(const std::u16string& aSection, platform::WindowHandle aWindow,
                                         const std::u16string& aTitle, const WindowIdentity* anIdentity,
                                         platform::Desktop& aDesktop, platform::LineWriter& anOutput);

}  // namespace quelvane
