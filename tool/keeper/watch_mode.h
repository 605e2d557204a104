// quelvane /WATCH: the first pass of a plain rule run, then every rule keeps
// the window it renamed, and rules without one take a matching window when
// it comes, driven by the desktop's events until the user stops the run.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/desktop.h"
#include "platform/desktop_watch.h"
#include "platform/line_writer.h"
#include "window_catalogue/window_finder.h"

namespace quelvane {

// Runs the watch on aDesktop with the rule file of the executable in
// anApplicationDirectory, looked for again at every change of the places it
// may be (aWatch must watch them all): the first pass on aFinder's catalogue,
// which must have been loaded after aWatch started, then the desktop's
// events. Returns the exit status when a stop is requested; a failed write
// throws std::system_error, a lost desktop platform::DesktopUnavailable.
int runWatch(const std::filesystem::path& anApplicationDirectory, const unitWindowFinder::TWindowFinder& aFinder,
             platform::Desktop& aDesktop, platform::DesktopWatch& aWatch, platform::LineWriter& anOutput);

}  // namespace quelvane
