#include "tool/rules/rule_processing.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "platform/ini_file.h"
#include "tool/rules/rename_and_report.h"
#include "tool/rules/rule_file.h"
#include "tool/rules/title_placeholders.h"
#include "tool/title_memory/title_records.h"
#include "window_catalogue/ascii_text.h"

namespace quelvane {

void processRules(const std::filesystem::path& aRuleFile, const unitWindowFinder::TWindowFinder& aFinder,
                  platform::Desktop& aDesktop, platform::LineWriter& anOutput) {
    const RuleFile file = openRuleFile(aRuleFile);
    if (!file.rules) {
        anOutput.writeLine(file.problem);
        return;
    }
    // Each rule is let go once applied: a run keeps no outcome.
    sayIfNoTitleRecords(aDesktop, anOutput);
    forEachRule(*file.rules, [&](Rule&& aRule) { applyRule(std::move(aRule), aFinder, aDesktop, anOutput); });
}

std::vector<const unitWindowFinder::TWindowRec*> windowsFor(const Rule& aRule,
                                                             const unitWindowFinder::TWindowFinder& aFinder) {
    if (aRule.problem != Rule::Problem::none) return {};
    const bool shownOnly = aRule.hidden == Rule::Hidden::skip;
    if (aRule.windows == Rule::Windows::all) {
        std::vector<const unitWindowFinder::TWindowRec*> windows = aFinder.getWindows(aRule.criteria);
        if (shownOnly) std::erase_if(windows, [](const unitWindowFinder::TWindowRec* aWindow) { return !aWindow->visible(); });
        return windows;
    }
    const unitWindowFinder::TWindowRec* first = aFinder.getWindowToldApart(aRule.criteria, shownOnly);
    if (first == nullptr) return {};
    return {first};
}

bool takesHiddenBesideShown(const Rule& aRule, const unitWindowFinder::TWindowFinder& aFinder) {
    if (aRule.hidden == Rule::Hidden::skip) return false;
    const std::vector<const unitWindowFinder::TWindowRec*> windows = windowsFor(aRule, aFinder);
    const auto hidden = [](const unitWindowFinder::TWindowRec* aWindow) { return !aWindow->visible(); };
    if (std::none_of(windows.begin(), windows.end(), hidden)) return false;
    if (aRule.windows == Rule::Windows::all) return !std::all_of(windows.begin(), windows.end(), hidden);
    return aFinder.getWindowToldApart(aRule.criteria, true) != nullptr;
}

RuleOutcome applyRule(Rule aRule, const unitWindowFinder::TWindowFinder& aFinder, platform::Desktop& aDesktop,
                      platform::LineWriter& anOutput, const KeptNumbers& someKept, bool aNamingWindows) {
    RuleOutcome outcome{std::move(aRule), {}, {}, {}};
    const Rule& rule = outcome.rule;
    anOutput.writeLine(processingLine(rule.section));
    const std::vector<const unitWindowFinder::TWindowRec*> windows = windowsFor(rule, aFinder);
    if (windows.empty()) {
        anOutput.writeLine(rule.problem != Rule::Problem::none ? problemLine(rule)
                                                               : u"** Could not find window for this section");
        return outcome;
    }
    // The kept numbers of the windows still there, which no other takes.
    const auto keptNumberOf = [&someKept](const unitWindowFinder::TWindowRec& aWindow) -> std::optional<std::uint32_t> {
        const auto kept = someKept.find(aWindow.currentHandle());
        if (kept == someKept.end() || !(kept->second.identity == WindowIdentity{aWindow.windowClass(), aWindow.processId()})) {
            return std::nullopt;
        }
        return kept->second.number;
    };
    std::set<std::uint32_t> keptNumbers;
    for (const unitWindowFinder::TWindowRec* window : windows) {
        if (const std::optional<std::uint32_t> number = keptNumberOf(*window)) keptNumbers.insert(*number);
    }
    // A window that keeps its title takes no number: those renamed count 1, 2, 3... without gaps.
    std::uint32_t lastFresh = 0;
    for (const unitWindowFinder::TWindowRec* window : windows) {
        const std::optional<std::uint32_t> kept = keptNumberOf(*window);
        std::uint32_t number = lastFresh + 1;
        while (!kept && keptNumbers.count(number) != 0) ++number;
        if (kept) number = *kept;
        const std::u16string appTitle =
            placeholderTitle(aDesktop, window->currentHandle(), rule.newTitle, window->windowTitle());
        unitWindowFinder::TWindowTexts texts = aFinder.textsOf(*window);
        texts.windowTitle = appTitle;
        texts.record = nullptr;  // its title is no longer the record's
        const std::u16string newTitle =
            makeTitle(TitleRecipe(rule.newTitle, rule.criteria, aFinder.commandLines(), &rule.run), texts, number);
        // The catalogue is a moment ago: the handle must still name the window it saw.
        const WindowIdentity identity{window->windowClass(), window->processId()};
        const ChangedWindow changed{window->exeName(), window->windowTitle()};
        const platform::SetTitleResult result = retitleRecorded(aDesktop, window->currentHandle(), newTitle, appTitle,
                                                                &identity, anOutput, aNamingWindows ? &changed : nullptr);
        if (result.succeeded()) {
            if (!kept) lastFresh = number;
            outcome.renamed.push_back(RenamedWindow{window->currentHandle(), number, appTitle, newTitle, identity});
        } else if (!result.windowGone()) {
            outcome.refused.push_back(window->currentHandle());
            if (result.windowElevated()) outcome.elevated.push_back(window->currentHandle());
        }
    }
    return outcome;
}

void forEachRule(const platform::IniFile& aRules, const std::function<void(Rule&&)>& aVisit) {
    // Once for the whole file: every rule's %host%, %user% and %env:NAME% say the same.
    const RunFacts run = RunFacts::ofThisProcess();
    // One budget for all the file's regular expressions, spent in file order.
    unitWindowFinder::TPatternBudget patterns;
    std::u16string section;
    aRules.forEachSectionName([&](std::u16string_view aName) {
        section.assign(aName);
        std::optional<Rule> rule = readRule(aRules, section, run, &patterns);
        if (rule) aVisit(std::move(*rule));
    });
}

std::vector<Rule> readRules(const platform::IniFile& aRules) {
    // As many places as rules, not the half again a growing vector leaves
    // empty: a rule is some 600 bytes, and a file may hold millions.
    std::size_t sections = 0;
    aRules.forEachSectionName([&sections](std::u16string_view aName) {
        if (!unitWindowFinder::sameTextAscii(aName, kDefaultSection)) ++sections;
    });
    std::vector<Rule> rules;
    rules.reserve(sections);
    forEachRule(aRules, [&rules](Rule&& aRule) { rules.push_back(std::move(aRule)); });
    return rules;
}

std::vector<RuleOutcome> processRuleFile(const platform::IniFile& aRules,
                                         const unitWindowFinder::TWindowFinder& aFinder, platform::Desktop& aDesktop,
                                         platform::LineWriter& anOutput) {
    std::vector<RuleOutcome> outcomes;
    sayIfNoTitleRecords(aDesktop, anOutput);
    forEachRule(aRules,
                [&](Rule&& aRule) { outcomes.push_back(applyRule(std::move(aRule), aFinder, aDesktop, anOutput)); });
    return outcomes;
}

}  // namespace quelvane
