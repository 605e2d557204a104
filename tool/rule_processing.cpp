#include "tool/rule_processing.h"

#include <cstdio>

#include "platform/ini_file.h"
#include "tool/rule_file.h"
#include "tool/title_placeholders.h"
#include "window_catalogue/ascii_text.h"

namespace quelvane {
namespace {

std::u16string hexErrorCode(std::uint32_t aCode) {
    char digits[9];
    std::snprintf(digits, sizeof(digits), "%08X", static_cast<unsigned>(aCode));
    return std::u16string(digits, digits + 8);
}

// A closed window's handle may already name another application's window:
// the catalogued one is gone unless class and owning process are still its own.
bool isStillTheCataloguedWindow(platform::Desktop& aDesktop, const unitWindowFinder::TWindowRec& aWindow) {
    const std::optional<platform::WindowFacts> facts = aDesktop.windowFacts(aWindow.currentHandle());
    return facts && facts->windowClass == aWindow.windowClass() && facts->processId == aWindow.processId();
}

}  // namespace

void processRules(const std::filesystem::path& aRuleFile, const unitWindowFinder::TWindowFinder& aFinder,
                  platform::Desktop& aDesktop, platform::LineWriter& anOutput) {
    const RuleFile file = openRuleFile(aRuleFile);
    if (!file.rules) {
        anOutput.writeLine(file.problem);
        return;
    }
    processRuleFile(*file.rules, aFinder, aDesktop, anOutput);
}

std::u16string setTitleFailureLine(std::uint32_t anErrorCode) {
    return u"** Failed to set title - Last Error 0x" + hexErrorCode(anErrorCode);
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
    const std::optional<std::uint32_t> failure = isStillTheCataloguedWindow(aDesktop, *window)
                                                     ? aDesktop.setWindowText(window->currentHandle(), newTitle)
                                                     : aDesktop.windowGoneError();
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
