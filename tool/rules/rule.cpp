#include "tool/rules/rule.h"

#include <stdexcept>
#include <string>

#include "platform/text_encoding.h"
#include "tool/rules/display_text.h"
#include "window_catalogue/ascii_text.h"

namespace quelvane {
namespace {

using unitWindowFinder::TMatchMode;

// An empty value counts as no "match" key, as an empty criterion counts as none.
std::optional<TMatchMode> matchModeOf(std::u16string_view aValue) {
    if (aValue.empty() || unitWindowFinder::sameTextAscii(aValue, u"exact")) return TMatchMode::exact;
    if (unitWindowFinder::sameTextAscii(aValue, u"wildcard")) return TMatchMode::wildcard;
    if (unitWindowFinder::sameTextAscii(aValue, u"regex")) return TMatchMode::regex;
    return std::nullopt;
}

// Like "match", an empty value counts as no "windows" key.
std::optional<Rule::Windows> windowsModeOf(std::u16string_view aValue) {
    if (aValue.empty() || unitWindowFinder::sameTextAscii(aValue, u"first")) return Rule::Windows::first;
    if (unitWindowFinder::sameTextAscii(aValue, u"all")) return Rule::Windows::all;
    return std::nullopt;
}

std::optional<Rule::Hidden> hiddenModeOf(std::u16string_view aValue) {
    if (aValue.empty() || unitWindowFinder::sameTextAscii(aValue, u"include")) return Rule::Hidden::include;
    if (unitWindowFinder::sameTextAscii(aValue, u"skip")) return Rule::Hidden::skip;
    return std::nullopt;
}

}  // namespace

bool isRuleKey(std::u16string_view aName) {
    for (const RuleKey& key : kRuleKeys) {
        if (key.name == aName) return true;
    }
    return false;
}

std::optional<Rule> readRule(const platform::IniFile& aRules, const std::u16string& aSection, const RunFacts& aRun,
                             unitWindowFinder::TPatternBudget* aBudget) {
    if (unitWindowFinder::sameTextAscii(aSection, kDefaultSection)) return std::nullopt;

    // Read by the table, so that what a rule reads and what the lint knows agree.
    const auto value = [&](std::u16string_view aKey) {
        for (const RuleKey& key : kRuleKeys) {
            if (key.name != aKey) continue;
            return aRules.readString(aSection, aKey,
                                     key.fromDefaults ? aRules.readString(kDefaultSection, aKey, u"") : u"");
        }
        throw std::logic_error("a rule key missing from kRuleKeys");
    };
    Rule rule;
    rule.section = aSection;
    rule.criteria.exeName = value(u"exe");
    rule.criteria.windowTitle = value(u"title");
    rule.criteria.windowClass = value(u"class");
    rule.criteria.commandLine = value(u"cmdline");
    rule.criteria.instanceName = value(u"instance");
    rule.criteria.windowRole = value(u"role");
    for (const unitWindowFinder::TCriterion criterion : unitWindowFinder::kCriteria) {
        const std::u16string key = unitWindowFinder::exclusionKeyOf(criterion);
        if (isRuleKey(key)) rule.criteria.exclusion(criterion) = value(key);
    }
    rule.newTitle = value(u"settitle");
    rule.run = runValuesOf(rule.newTitle, aRun);
    rule.matchValue = value(u"match");
    rule.windowsValue = value(u"windows");
    rule.hiddenValue = value(u"hidden");

    const std::optional<TMatchMode> mode = matchModeOf(rule.matchValue);
    if (mode) rule.criteria.mode = *mode;
    const std::optional<Rule::Windows> windows = windowsModeOf(rule.windowsValue);
    if (windows) rule.windows = *windows;
    const std::optional<Rule::Hidden> hidden = hiddenModeOf(rule.hiddenValue);
    if (hidden) rule.hidden = *hidden;
    if (!mode) {
        rule.problem = Rule::Problem::unknownMatchMode;
    } else if (!windows) {
        rule.problem = Rule::Problem::unknownWindowsMode;
    } else if (!hidden) {
        rule.problem = Rule::Problem::unknownHiddenMode;
    } else if ((rule.regexError = rule.criteria.compile(aBudget))) {
        rule.problem = rule.regexError->overBudget ? Rule::Problem::regexOverBudget : Rule::Problem::invalidRegex;
    } else if (rule.criteria.empty()) {
        rule.problem = Rule::Problem::noCriteria;
    } else if (rule.newTitle.empty()) {
        rule.problem = Rule::Problem::noNewTitle;
    }
    return rule;
}

std::u16string problemLine(const Rule& aRule, SectionNamed aNamed) {
    // A section's name is the rule file's: shown as window texts are.
    const std::u16string section =
        aNamed == SectionNamed::yes ? u"for section [" + displayText(aRule.section) + u"]" : u"for section";
    switch (aRule.problem) {
        case Rule::Problem::none:
            return {};
        case Rule::Problem::noCriteria:
            return u"** No search criteria specified " + section;
        case Rule::Problem::noNewTitle:
            return u"** Not 'settitle' " + section;
        case Rule::Problem::unknownMatchMode:
            return u"** Unknown match mode '" + displayText(aRule.matchValue) + u"' " + section;
        case Rule::Problem::unknownWindowsMode:
            return u"** Unknown windows mode '" + displayText(aRule.windowsValue) + u"' " + section;
        case Rule::Problem::invalidRegex:
            return u"** Invalid regular expression in '" +
                   aRule.regexError->key() + u"' " + section + u" - " +
                   displayText(aRule.regexError->reason);
        case Rule::Problem::unknownHiddenMode:
            return u"** Unknown hidden mode '" + displayText(aRule.hiddenValue) + u"' " + section;
        case Rule::Problem::regexOverBudget:
            return u"** Regular expression in '" + aRule.regexError->key() + u"' " + section +
                   u" not compiled - the rule file's regular expressions take more than " +
                   platform::fromUtf8(std::to_string(unitWindowFinder::kRulePatternBudgetMiB)) +
                   u" MiB";
    }
    return {};
}

}  // namespace quelvane
