// The quelvane program: banner, catalogue, the run of each mode.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/desktop.h"
#include "platform/line_writer.h"
#include "tool/keeper/keeper_control.h"
#include "tool/program/program_mode.h"
#include "tool/rules/rule_file_location.h"
#include "tool/version.h"

namespace unitWindowFinder {
class TWindowFinder;
}

namespace quelvane {

inline constexpr std::u16string_view kBanner =
    u"Quelvane - Version " QUELVANE_VERSION " - retitles desktop windows by the rules in quelvane.ini";

// Opens the desktop the run works on; it stays open, owned by the caller,
// until the run ends. Throws platform::DesktopUnavailable when it cannot.
using DesktopOpener = std::function<platform::Desktop&()>;

// Runs the tool in aMode, writing its lines to anOutput, on the desktop that
// anOpenDesktop opens after the banner. The executable's path serves only to
// find the rule file: only help and the modes that read it ask
// anExecutablePath. Returns the exit status: 1 when the desktop cannot be
// reached or is lost, said on a "** " line. A failed write throws
// std::system_error out of it at once. In json mode anOutput gets the JSON
// document alone, written with writeUtf8, and a desktop that cannot be
// reached or is lost throws platform::DesktopUnavailable out of it, for the
// caller to report elsewhere. aKeeper reaches the session's keeper: reload
// and stop ask it, and watch runs only when it claims the session; check,
// which renames nothing, claims nothing. aRuleFile, when given, is the rule
// file check reads in place of the one a run would find. An unknown option
// ends with status 2.
// aNotes, when given, gets what stands beside a mode's output and not in it:
// list mode's count of the windows alike it leaves out.
int runProgram(ProgramMode aMode, const ExecutablePathSource& anExecutablePath, const DesktopOpener& anOpenDesktop,
               platform::LineWriter& anOutput, const KeeperLink& aKeeper,
               const std::optional<std::filesystem::path>& aRuleFile = std::nullopt,
               platform::LineWriter* aNotes = nullptr);

// "-- 3 windows alike ... are left out; quelvane /JSON lists them", or
// nothing when the catalogue left out none.
std::u16string twinsLeftOutLine(const unitWindowFinder::TWindowFinder& aFinder);

// The same for a command line as read: one that is not understood gets the
// unknown option's line and then its own, which says what it did not
// understand, and ends with status 2.
int runProgram(const CommandLine& aCommandLine, const ExecutablePathSource& anExecutablePath,
               const DesktopOpener& anOpenDesktop, platform::LineWriter& anOutput, const KeeperLink& aKeeper,
               platform::LineWriter* aNotes = nullptr);

// The exit status of a run given an option it does not know.
inline constexpr int kUnknownOptionStatus = 2;

inline constexpr std::u16string_view kUnknownOptionLine = u"Unknown option - Use /list to get a list of windows";

// What a mode whose standard output is data (writesDataOnly) writes for a
// command line it does not understand, on standard error, in place of a run.
int refuseCommandLine(const CommandLine& aCommandLine, platform::LineWriter& anErrors);

}  // namespace quelvane
