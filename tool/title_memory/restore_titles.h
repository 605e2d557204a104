// quelvane /RESTORE: a plain run's counterpart. Every window that still
// shows a title the tool wrote gets its application's own title back, from
// the record left on it; one line per window.
#pragma once

#include "platform/desktop.h"
#include "platform/line_writer.h"
#include "window_catalogue/window_finder.h"

namespace quelvane {

// Gives back the windows of aFinder's last load (every window it visited,
// catalogued or not) and writes one outcome line for each, or one line that
// says there was none.
void restoreTitles(const unitWindowFinder::TWindowFinder& aFinder, platform::Desktop& aDesktop,
                   platform::LineWriter& anOutput);

}  // namespace quelvane
