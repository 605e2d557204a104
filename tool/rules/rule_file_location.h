// Where the rule file is looked for. Beside the executable first, as always
// (a copy of the tool with its rules beside it stays portable); then in the
// user's own configuration directory, since an installed program lives where
// no user may write (/usr/bin, C:\Program Files): on Linux by the XDG base
// directories, on Windows in %APPDATA%\quelvane.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/config_environment.h"

namespace quelvane {

// Gives the running executable's full path, or throws std::system_error.
using ExecutablePathSource = std::function<std::filesystem::path()>;

// The directory of the executable that anExecutablePath gives, or why it
// cannot be known: the error's text, which names where the path was looked
// for (e.g. /proc/self/exe).
struct ApplicationDirectory {
    std::optional<std::filesystem::path> path;
    std::u16string whyUnknown;
};

ApplicationDirectory findApplicationDirectory(const ExecutablePathSource& anExecutablePath);

// The rule files looked for, in order: quelvane.ini in anApplicationDirectory;
// then $XDG_CONFIG_HOME/quelvane/quelvane.ini, or, when that variable is
// unset, empty or not absolute, $HOME/.config/quelvane/quelvane.ini (when HOME
// is set and absolute); then, on Windows, %APPDATA%\quelvane\quelvane.ini.
std::vector<std::filesystem::path> ruleFileCandidates(const std::filesystem::path& anApplicationDirectory,
                                                      const platform::ConfigEnvironment& anEnvironment);

struct RuleFileLocation {
    std::vector<std::filesystem::path> candidates;  // looked for, in this order; never empty
    std::optional<std::size_t> found;               // the first of them that is there

    // The file a run reads: the one found, else the one beside the
    // executable, whose absence the run then reports.
    const std::filesystem::path& path() const { return candidates.at(found.value_or(0)); }
    // The file a writer of rules (Edit rules, a new section) writes: the one
    // found, else the user's own, the last place looked in, which every run
    // and keeper then reads.
    const std::filesystem::path& fileToWrite() const { return found ? path() : candidates.back(); }
};

// Whether something that may be a rule file is at a path: anything but a
// directory; something that cannot be looked at counts, so that reading it
// reports why.
using RuleFilePresence = std::function<bool(const std::filesystem::path&)>;

RuleFileLocation locateRuleFile(const std::filesystem::path& anApplicationDirectory,
                                const platform::ConfigEnvironment& anEnvironment,
                                const RuleFilePresence& anIsPresent);

// The same with this process's environment and the real file system.
RuleFileLocation locateRuleFile(const std::filesystem::path& anApplicationDirectory);

}  // namespace quelvane
