// quelvane /? (also -h and --help): the modes, where the rule file is on this
// machine, the rule keys and the exit statuses.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line_writer.h"
#include "tool/rules/rule_file_location.h"

namespace quelvane {

// The help text, one line per element, naming the rule files of aRuleFile
// and which of them is used, and ending with where the manual is for a
// program in anApplicationDirectory (empty: not known).
std::vector<std::u16string> helpLines(const RuleFileLocation& aRuleFile,
                                      const std::filesystem::path& anApplicationDirectory = {});

// The same when the rule file cannot be looked for, saying why.
std::vector<std::u16string> helpLines(std::u16string_view aWhyNoRuleFile);

// Writes the help text for the executable that anExecutablePath gives (it
// throws std::system_error when that cannot be found).
void writeHelp(const ExecutablePathSource& anExecutablePath, platform::LineWriter& anOutput);

}  // namespace quelvane
