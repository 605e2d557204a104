#include "tool/rules/rule_file.h"

#include <system_error>

#include "platform/error_text.h"
#include "platform/file_system.h"
#include "tool/rules/rule_file_location.h"

namespace quelvane {
namespace {

RuleFile unreadable(const std::filesystem::path& aPath, const std::system_error& anError) {
    return {nullptr, u"** Could not read configuration file " + platform::displayPath(aPath) + u" - " +
                         platform::errorText(anError), false};
}

}  // namespace

std::filesystem::path ruleFilePath(const std::filesystem::path& anApplicationDirectory) {
    return locateRuleFile(anApplicationDirectory).path();
}

RuleFile openRuleFile(const std::filesystem::path& aPath) {
    // Looked at by name first, so that a device is never opened at all; the
    // reader checks again on what it opens.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(aPath, error);
    if (status.type() == std::filesystem::file_type::not_found || std::filesystem::is_directory(status)) {
        return {nullptr, u"** No configuration file (quelvane.ini) found in application directory", true};
    }
    if (error) return unreadable(aPath, std::system_error(error));
    if (!std::filesystem::is_regular_file(status)) {
        return unreadable(aPath, std::system_error(platform::IniFileError::notARegularFile));
    }
    try {
        return {platform::openIniFile(aPath), u"", false};
    } catch (const std::system_error& anError) {
        return unreadable(aPath, anError);
    }
}

}  // namespace quelvane
