#include "tool/rules/rule_file_location.h"

#include <system_error>

#include "platform/error_text.h"
#include "platform/text_encoding.h"

namespace quelvane {
namespace {

constexpr const char* kRuleFileName = "quelvane.ini";

// A directory taken from the environment: the XDG base directory rules accept
// only absolute paths, so that the working directory never decides.
std::optional<std::filesystem::path> absoluteDirectory(const std::optional<std::string>& aValue) {
    if (!aValue || aValue->empty()) return std::nullopt;
    std::filesystem::path directory(*aValue);
    if (!directory.is_absolute()) return std::nullopt;
    return directory;
}

bool somethingIsThere(const std::filesystem::path& aPath) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(aPath, error);
    return status.type() != std::filesystem::file_type::not_found && !std::filesystem::is_directory(status);
}

}  // namespace

ApplicationDirectory findApplicationDirectory(const ExecutablePathSource& anExecutablePath) {
    try {
        return {anExecutablePath().parent_path(), u""};
    } catch (const std::system_error& anError) {
        return {std::nullopt, platform::exceptionText(anError)};
    }
}

std::vector<std::filesystem::path> ruleFileCandidates(const std::filesystem::path& anApplicationDirectory,
                                                      const platform::ConfigEnvironment& anEnvironment) {
    std::vector<std::filesystem::path> candidates{anApplicationDirectory / kRuleFileName};
    std::optional<std::filesystem::path> configHome = absoluteDirectory(anEnvironment.xdgConfigHome);
    if (!configHome) {
        if (const std::optional<std::filesystem::path> home = absoluteDirectory(anEnvironment.home)) {
            configHome = *home / ".config";
        }
    }
    if (configHome) candidates.push_back(*configHome / "quelvane" / kRuleFileName);
    if (anEnvironment.appData && anEnvironment.appData->is_absolute()) {
        candidates.push_back(*anEnvironment.appData / "quelvane" / kRuleFileName);
    }
    return candidates;
}

RuleFileLocation locateRuleFile(const std::filesystem::path& anApplicationDirectory,
                                const platform::ConfigEnvironment& anEnvironment,
                                const RuleFilePresence& anIsPresent) {
    RuleFileLocation location{ruleFileCandidates(anApplicationDirectory, anEnvironment), std::nullopt};
    for (std::size_t i = 0; i < location.candidates.size(); ++i) {
        if (anIsPresent(location.candidates[i])) {
            location.found = i;
            break;
        }
    }
    return location;
}

RuleFileLocation locateRuleFile(const std::filesystem::path& anApplicationDirectory) {
    return locateRuleFile(anApplicationDirectory, platform::configEnvironmentOfThisProcess(), somethingIsThere);
}

}  // namespace quelvane
