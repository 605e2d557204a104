// Finding, checking and opening the rule file: the same lines whenever it is
// opened, at the start of a run or later again.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/ini_file.h"

namespace quelvane {

// The rule file that the executable in anApplicationDirectory reads:
// quelvane.ini there, else, on Linux, the user's (see locateRuleFile).
std::filesystem::path ruleFilePath(const std::filesystem::path& anApplicationDirectory);

// The rule file opened, or the "** " line that says why not.
struct RuleFile {
    std::unique_ptr<platform::IniFile> rules;  // null when it could not be opened
    std::u16string problem;                    // the line to write then
    bool missing = false;                      // nothing of that name (or a directory): no rule file at all
};

// Opens the rule file at aPath. Nothing there, or a directory of that name,
// is no rule file; anything else that cannot be read (a FIFO or device, a
// file beyond the size limit, a path that may not be followed) is named with
// the reason.
RuleFile openRuleFile(const std::filesystem::path& aPath);

}  // namespace quelvane
