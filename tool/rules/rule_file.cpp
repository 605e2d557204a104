#include "tool/rules/rule_file.h"

#include <optional>
#include <system_error>
#include <utility>

#include "platform/error_text.h"
#include "platform/file_system.h"
#include "tool/rules/display_text.h"
#include "tool/rules/rule_file_location.h"

namespace quelvane {
namespace {

RuleFile unreadable(const std::filesystem::path& aPath, const std::system_error& anError) {
    return {nullptr, u"** Could not read configuration file " + displayText(platform::displayPath(aPath)) + u" - " +
                         platform::errorText(anError), false};
}

// Why the file at aPath is no rule file to read, looked at by name, so that
// a device is never opened at all (the reader checks again on what it
// opens); nullopt for a regular file.
std::optional<RuleFile> refusal(const std::filesystem::path& aPath, RuleFileNaming aNaming) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(aPath, error);
    const bool directory = std::filesystem::is_directory(status);
    if (status.type() == std::filesystem::file_type::not_found || directory) {
        if (aNaming == RuleFileNaming::lookedFor) {
            return RuleFile{nullptr, u"** No configuration file (quelvane.ini) found in application directory", true};
        }
        if (directory) error = std::make_error_code(std::errc::is_a_directory);
        if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
        return unreadable(aPath, std::system_error(error));
    }
    if (error) return unreadable(aPath, std::system_error(error));
    if (!std::filesystem::is_regular_file(status)) {
        return unreadable(aPath, std::system_error(platform::IniFileError::notARegularFile));
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path ruleFilePath(const std::filesystem::path& anApplicationDirectory) {
    return locateRuleFile(anApplicationDirectory).path();
}

RuleFile openRuleFile(const std::filesystem::path& aPath) {
    if (std::optional<RuleFile> refused = refusal(aPath, RuleFileNaming::lookedFor)) return std::move(*refused);
    try {
        return {platform::openIniFile(aPath), u"", false};
    } catch (const std::system_error& anError) {
        return unreadable(aPath, anError);
    }
}

RuleFileBytes readRuleFile(const std::filesystem::path& aPath, RuleFileNaming aNaming, const RuleFileReader& aRead) {
    if (std::optional<RuleFile> refused = refusal(aPath, aNaming)) return {std::nullopt, std::move(refused->problem), refused->missing};
    try {
        return {aRead(aPath), u"", false};
    } catch (const std::system_error& anError) {
        return {std::nullopt, unreadable(aPath, anError).problem, false};
    }
}

}  // namespace quelvane
