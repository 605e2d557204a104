// Where the rule file is looked for. Beside the executable first, as always;
// on Linux then in the user's configuration directory (the XDG base
// directories), since a packaged binary lives in /usr/bin, where no user keeps
// rules. Windows looks beside the executable only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quelvane {

// The environment variables that place the user's configuration directory,
// as the process has them; nullopt when a variable is not set.
struct ConfigEnvironment {
    std::optional<std::string> xdgConfigHome;
    std::optional<std::string> home;
};

// This process's XDG_CONFIG_HOME and HOME; on Windows neither counts, and
// the result is empty.
ConfigEnvironment configEnvironmentOfThisProcess();

// The rule files looked for, in order: quelvane.ini in anApplicationDirectory;
// then $XDG_CONFIG_HOME/quelvane/quelvane.ini, or, when that variable is
// unset, empty or not absolute, $HOME/.config/quelvane/quelvane.ini (when HOME
// is set and absolute).
std::vector<std::filesystem::path> ruleFileCandidates(const std::filesystem::path& anApplicationDirectory,
                                                      const ConfigEnvironment& anEnvironment);

struct RuleFileLocation {
    std::vector<std::filesystem::path> candidates;  // looked for, in this order; never empty
    std::optional<std::size_t> found;               // the first of them that is there

    // The file a run reads: the one found, else the one beside the
    // executable, whose absence the run then reports.
    const std::filesystem::path& path() const { return candidates.at(found.value_or(0)); }
};

// Whether something that may be a rule file is at a path: anything but a
// directory; something that cannot be looked at counts, so that reading it
// reports why.
using RuleFilePresence = std::function<bool(const std::filesystem::path&)>;

RuleFileLocation locateRuleFile(const std::filesystem::path& anApplicationDirectory,
                                const ConfigEnvironment& anEnvironment, const RuleFilePresence& anIsPresent);

// The same with this process's environment and the real file system.
RuleFileLocation locateRuleFile(const std::filesystem::path& anApplicationDirectory);

}  // namespace quelvane
