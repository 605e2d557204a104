// The quelvane program: banner, catalogue, command-line dispatch, list mode.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"
#include "platform/line_writer.h"
#include "tool/version.h"

namespace quelvane {

inline constexpr std::u16string_view kBanner =
    u"Quelvane - Version " QUELVANE_VERSION " - retitles desktop windows by the rules in quelvane.ini";

// Gives the running executable's full path, or throws std::system_error. Only
// rule mode asks: the path serves only to find the rule file.
using ExecutablePathSource = std::function<std::filesystem::path()>;

// Opens the desktop the run works on; it stays open, owned by the caller,
// until the run ends. Throws platform::DesktopUnavailable when it cannot.
using DesktopOpener = std::function<platform::Desktop&()>;

// Runs the tool with the command-line arguments after the program's own
// name, writing its lines to anOutput, on the desktop that anOpenDesktop
// opens after the banner. Returns the exit status: 1 when the desktop cannot
// be reached or is lost, said on a "** " line. A failed write throws
// std::system_error out of it at once. With "/JSON" (any case) anOutput gets
// the JSON document alone, written with writeUtf8, and a desktop that cannot
// be reached or is lost throws platform::DesktopUnavailable out of it, for
// the caller to report elsewhere.
int runProgram(const std::vector<std::u16string>& someArguments, const ExecutablePathSource& anExecutablePath,
               const DesktopOpener& anOpenDesktop, platform::LineWriter& anOutput);

// The same on a desktop that is already open.
inline int runProgram(const std::vector<std::u16string>& someArguments, const ExecutablePathSource& anExecutablePath,
                      platform::Desktop& aDesktop, platform::LineWriter& anOutput) {
    return runProgram(someArguments, anExecutablePath, [&aDesktop]() -> platform::Desktop& { return aDesktop; },
                      anOutput);
}

// The same, for an executable whose path is known.
inline int runProgram(const std::vector<std::u16string>& someArguments, const std::filesystem::path& anExecutablePath,
                      const DesktopOpener& anOpenDesktop, platform::LineWriter& anOutput) {
    return runProgram(someArguments, ExecutablePathSource([anExecutablePath] { return anExecutablePath; }),
                      anOpenDesktop, anOutput);
}

// The same, for an executable whose path is known.
inline int runProgram(const std::vector<std::u16string>& someArguments, const std::filesystem::path& anExecutablePath,
                      platform::Desktop& aDesktop, platform::LineWriter& anOutput) {
    return runProgram(someArguments, ExecutablePathSource([anExecutablePath] { return anExecutablePath; }), aDesktop,
                      anOutput);
}

}  // namespace quelvane
