// Finding, checking and opening the rule file: the same lines whenever it is
// opened, at the start of a run or later again.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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

// How a path that leads to no file, or to a directory, is taken: as a run
// takes the rule file it looks for (there is none), or as a file the user
// named (it cannot be read, and why).
enum class RuleFileNaming { lookedFor, named };

// Reads a rule file's bytes: platform::readIniFileBytes, or a test's own.
using RuleFileReader = std::function<std::string(const std::filesystem::path&)>;

// A rule file's bytes, read once, or the "** " line that says why not.
struct RuleFileBytes {
    std::optional<std::string> bytes;  // nullopt when they could not be read
    std::u16string problem;            // the line to write then
    bool missing = false;              // as RuleFile::missing
};

// Reads the rule file at aPath with aRead, refusing what openRuleFile refuses.
RuleFileBytes readRuleFile(const std::filesystem::path& aPath, RuleFileNaming aNaming, const RuleFileReader& aRead);

}  // namespace quelvane
