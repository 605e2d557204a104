#include "tool/rule_processing.h"

#include "platform/ini_file.h"
#include "tool/rename_and_report.h"
#include "tool/rule_file.h"
#include "tool/title_placeholders.h"

namespace quelvane {

void processRules(const std::filesystem::path& aRuleFile, const unitWindowFinder::TWindowFinder& aFinder,
                  platform::Desktop& aDesktop, platform::LineWriter& anOutput) {
    const RuleFile file = openRuleFile(aRuleFile);
    if (!file.rules) {
        anOutput.writeLine(file.problem);
        return;
    }
    processRuleFile(*file.rules, aFinder, aDesktop, anOutput);
}

RuleOutcome applyRule(Rule aRule, const unitWindowFinder::TWindowFinder& aFinder, platform::Desktop& aDesktop,
                      platform::LineWriter& anOutput) {
    RuleOutcome outcome{std::move(aRule), std::nullopt, u"", u"", {}, std::nullopt};
    const Rule& rule = outcome.rule;
    const unitWindowFinder::TWindowRec* window =
        rule.problem == Rule::Problem::none ? aFinder.getWindow(rule.criteria) : nullptr;
    if (window == nullptr) {
        anOutput.writeLine(processingLine(rule.section));
        anOutput.writeLine(rule.problem != Rule::Problem::none ? problemLine(rule)
                                                               : u"** Could not find window for this section");
        return outcome;
    }
    const std::u16string appTitle =
        placeholderTitle(aDesktop, window->currentHandle(), rule.newTitle, window->windowTitle());
    const std::u16string newTitle = expandTitle(rule.newTitle, appTitle, window->exeName(), window->windowClass());
    // The catalogue is a moment ago: the handle must still name the window it saw.
    const WindowIdentity identity{window->windowClass(), window->processId()};
    const platform::SetTitleResult result =
        renameAndReport(rule.section, window->currentHandle(), newTitle, &identity, aDesktop, anOutput);
    if (result.succeeded()) {
        outcome.renamed = window->currentHandle();
        outcome.appTitle = appTitle;
        outcome.written = newTitle;
        outcome.identity = identity;
    } else if (!result.windowGone()) {
        outcome.refused = window->currentHandle();
    }
    return outcome;
}

std::vector<Rule> readRules(const platform::IniFile& aRules) {
    std::vector<Rule> rules;
    for (const std::u16string& section : aRules.sectionNames()) {
        std::optional<Rule> rule = readRule(aRules, section);
        if (rule) rules.push_back(std::move(*rule));
    }
    return rules;
}

std::vector<RuleOutcome> processRuleFile(const platform::IniFile& aRules,
                                         const unitWindowFinder::TWindowFinder& aFinder, platform::Desktop& aDesktop,
                                         platform::LineWriter& anOutput) {
    std::vector<RuleOutcome> outcomes;
    for (Rule& rule : readRules(aRules)) outcomes.push_back(applyRule(std::move(rule), aFinder, aDesktop, anOutput));
    return outcomes;
}

}  // namespace quelvane
