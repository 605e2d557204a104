#include "tool/rule_processing.h"

#include <cstdio>
#include <system_error>

#include "platform/error_text.h"
#include "platform/executable_path.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "tool/title_placeholders.h"
#include "window_catalogue/ascii_text.h"

namespace quelvane {
namespace {

constexpr std::u16string_view kRuleFileName = u"quelvane.ini";

std::u16string hexErrorCode(std::uint32_t aCode) {
    char digits[9];
    std::snprintf(digits, sizeof(digits), "%08X", static_cast<unsigned>(aCode));
    return std::u16string(digits, digits + 8);
}

}  // namespace

std::filesystem::path ruleFilePath(std::u16string_view anApplicationDirectory) {
    std::u16string path(anApplicationDirectory);
    if (path.empty() || !platform::isPathDelimiter(path.back())) path += platform::pathDelimiter();
    path += kRuleFileName;
    return std::filesystem::path(path);
}

std::unique_ptr<platform::IniFile> openRuleFile(const std::filesystem::path& aPath, platform::LineWriter& anOutput) {
    const std::u16string path = aPath.u16string();
    if (!platform::fileExists(path)) {
        anOutput.writeLine(u"** No configuration file (quelvane.ini) found in application directory");
        return nullptr;
    }
    try {
        return platform::openIniFile(path);
    } catch (const std::system_error& anError) {
        // The file is there but cannot be read: say so rather than run no rule.
        anOutput.writeLine(u"** Could not read configuration file " + path + u" - " + platform::errorText(anError));
        return nullptr;
    }
}

std::u16string setTitleFailureLine(std::uint32_t anErrorCode) {
    return u"** Failed to set title - Last Error 0x" + hexErrorCode(anErrorCode);
}

void processRules(std::u16string_view anApplicationDirectory, const unitWindowFinder::TWindowFinder& aFinder,
                  platform::Desktop& aDesktop, platform::LineWriter& anOutput) {
    const std::unique_ptr<platform::IniFile> rules = openRuleFile(ruleFilePath(anApplicationDirectory), anOutput);
    if (rules) processRuleFile(*rules, aFinder, aDesktop, anOutput);
}

std::optional<platform::WindowHandle> applyRule(const Rule& aRule, const unitWindowFinder::TWindowFinder& aFinder,
                                                platform::Desktop& aDesktop, platform::LineWriter& anOutput) {
    if (aRule.problem != Rule::Problem::none) {
        anOutput.writeLine(problemLine(aRule));
        return std::nullopt;
    }
    const unitWindowFinder::TWindowRec* window = aFinder.getWindow(aRule.criteria);
    if (window == nullptr) {
        anOutput.writeLine(u"** Could not find window for this section");
        return std::nullopt;
    }
    const std::u16string newTitle =
        expandTitle(aRule.newTitle, window->windowTitle(), window->exeName(), window->windowClass());
    const std::optional<std::uint32_t> failure = aDesktop.setWindowText(window->currentHandle(), newTitle);
    if (failure) {
        anOutput.writeLine(setTitleFailureLine(*failure));
        return std::nullopt;
    }
    anOutput.writeLine(u"-- Success");
    return window->currentHandle();
}

std::vector<RuleOutcome> processRuleFile(const platform::IniFile& aRules,
                                         const unitWindowFinder::TWindowFinder& aFinder, platform::Desktop& aDesktop,
                                         platform::LineWriter& anOutput) {
    std::vector<RuleOutcome> outcomes;
    for (const std::u16string& section : aRules.sectionNames()) {
        std::optional<Rule> rule = readRule(aRules, section);
        if (!rule) continue;  // the defaults section
        anOutput.writeLine(u"Processing " + section);
        std::optional<platform::WindowHandle> renamed = applyRule(*rule, aFinder, aDesktop, anOutput);
        outcomes.push_back(RuleOutcome{std::move(*rule), renamed});
    }
    return outcomes;
}

}  // namespace quelvane
