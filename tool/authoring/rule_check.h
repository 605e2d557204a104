// quelvane /CHECK: what a run with the rule file would do, renaming nothing,
// and what is wrong in the file; and the same problems for the keeper each
// time it reads its rule file.
#pragma once

#include <filesystem>

#include "platform/desktop.h"
#include "platform/ini_file.h"
#include "platform/line_writer.h"
#include "tool/authoring/rule_file_lint.h"
#include "tool/rules/rule_file.h"
#include "window_catalogue/window_finder.h"

namespace quelvane {

// Writes "Checking rule file PATH", the problems of lines that belong to no
// section, then for each section in file order the lines a run would write
// for it ("Processing SECTION", then for each window it would rename "--
// Would rename [EXE] - TITLE - {CLASS} to 'NEW'", or the run's outcome line),
// followed by the section's problems, each a "** " line; last, how many
// problems there are. aFinder's catalogue must have been read through
// aDesktop as a plain run reads it; nothing on aDesktop is changed. A rule
// file that cannot be read is a problem too: said as a run says it, or, for
// a file the user named (aNaming), with its path and the system's reason.
// The file is read once, with aRead. Returns the exit status: 0 without a
// problem, 1 with any. Outcomes that depend on the windows there are now (no
// window found, a hidden window taken beside shown ones) are no problems.
int checkRuleFile(const std::filesystem::path& aRuleFile, RuleFileNaming aNaming,
                  const unitWindowFinder::TWindowFinder& aFinder, platform::Desktop& aDesktop,
                  platform::LineWriter& anOutput, const RuleFileReader& aRead = platform::readIniFileBytes);

// Writes the problems of a rule file, linted as aLint and read as aRules
// (both from the same bytes, see readCheckedRuleFile): those of its lines,
// then of its rules' values, in file order, each a "** " line. Which windows
// a rule takes is left to /CHECK: the keeper reads the file for a lasting
// run, not for the windows of one moment.
void writeRuleFileProblems(const RuleFileLint& aLint, const platform::IniFile& aRules, platform::LineWriter& anOutput);

// A rule file opened as openRuleFile opens it, with its lint, both from one
// read of its bytes: a save meanwhile cannot give the rules of one version
// and the problems of another.
struct CheckedRuleFile {
    RuleFile file;
    RuleFileLint lint;
};
CheckedRuleFile readCheckedRuleFile(const std::filesystem::path& aRuleFile,
                                    const RuleFileReader& aRead = platform::readIniFileBytes);

}  // namespace quelvane
