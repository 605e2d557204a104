#include "tool/rule.h"

#include "tool/display_text.h"
#include "window_catalogue/ascii_text.h"

namespace quelvane {
namespace {

using unitWindowFinder::TMatchMode;

// The section that gives defaults instead of being a rule (any letter case).
constexpr std::u16string_view kDefaultSection = u"_default";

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

std::optional<Rule> readRule(const platform::IniFile& aRules, const std::u16string& aSection) {
    if (unitWindowFinder::sameTextAscii(aSection, kDefaultSection)) return std::nullopt;

    const auto withDefault = [&](std::u16string_view aKey) {
        return aRules.readString(aSection, aKey, aRules.readString(kDefaultSection, aKey, u""));
    };
    Rule rule;
    rule.section = aSection;
    rule.criteria.exeName = withDefault(u"exe");
    rule.criteria.windowTitle = withDefault(u"title");
    rule.criteria.windowClass = withDefault(u"class");
    rule.criteria.commandLine = withDefault(u"cmdline");
    rule.newTitle = aRules.readString(aSection, u"settitle", u"");
    rule.matchValue = withDefault(u"match");
    rule.windowsValue = withDefault(u"windows");
    rule.hiddenValue = withDefault(u"hidden");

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
    } else if ((rule.regexError = rule.criteria.compile())) {
        rule.problem = Rule::Problem::invalidRegex;
    } else if (rule.criteria.empty()) {
        rule.problem = Rule::Problem::noCriteria;
    } else if (rule.newTitle.empty()) {
        rule.problem = Rule::Problem::noNewTitle;
    }
    return rule;
}

std::u16string problemLine(const Rule& aRule) {
    switch (aRule.problem) {
        case Rule::Problem::none:
            return {};
        case Rule::Problem::noCriteria:
            return u"** No search criteria specified for section";
        case Rule::Problem::noNewTitle:
            return u"** Not 'settitle' for section";
        case Rule::Problem::unknownMatchMode:
            return u"** Unknown match mode '" + displayText(aRule.matchValue) + u"' for section";
        case Rule::Problem::unknownWindowsMode:
            return u"** Unknown windows mode '" + displayText(aRule.windowsValue) + u"' for section";
        case Rule::Problem::invalidRegex:
            return u"** Invalid regular expression in '" +
                   std::u16string(unitWindowFinder::keyOf(aRule.regexError->criterion)) + u"' for section - " +
                   displayText(aRule.regexError->reason);
        case Rule::Problem::unknownHiddenMode:
            return u"** Unknown hidden mode '" + displayText(aRule.hiddenValue) + u"' for section";
    }
    return {};
}

}  // namespace quelvane
