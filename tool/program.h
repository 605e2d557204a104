// The quelvane program: banner, catalogue, command-line dispatch, list mode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"
#include "platform/line_writer.h"

namespace quelvane {

inline constexpr std::u16string_view kBanner =
    u"Quelvane - Version 1.0 - retitles desktop windows by the rules in quelvane.ini";

// Everything up to and including the last path delimiter of anExecutablePath.
std::u16string applicationDirectory(std::u16string_view anExecutablePath);

// Whether the first argument asks for the JSON document ("/JSON", any case):
// then standard output carries that document alone, and a failure that ends
// the run is reported on standard error.
bool wantsJson(const std::vector<std::u16string>& someArguments);

// Runs the tool on aDesktop with the command-line arguments after the
// program's own name, writing its lines to anOutput. Returns the exit status.
// A failed write throws std::system_error out of it at once.
int runProgram(const std::vector<std::u16string>& someArguments, std::u16string_view anExecutablePath,
               platform::Desktop& aDesktop, platform::LineWriter& anOutput);

}  // namespace quelvane
