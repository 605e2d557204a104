// The quelvane program: banner, catalogue, command-line dispatch, list mode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"
#include "platform/line_writer.h"
#include "tool/version.h"

namespace quelvane {

inline constexpr std::u16string_view kBanner =
    u"Quelvane - Version " QUELVANE_VERSION " - retitles desktop windows by the rules in quelvane.ini";

// Everything up to and including the last path delimiter of anExecutablePath.
std::u16string applicationDirectory(std::u16string_view anExecutablePath);

// Runs the tool on aDesktop with the command-line arguments after the
// program's own name, writing its lines to anOutput. Returns the exit status.
// A failed write throws std::system_error out of it at once.
int runProgram(const std::vector<std::u16string>& someArguments, std::u16string_view anExecutablePath,
               platform::Desktop& aDesktop, platform::LineWriter& anOutput);

}  // namespace quelvane
