// One rule of the rule file, as read from its section: what it looks for, the
// new title, and what is wrong with it, if anything. Applying it is separate.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ini_file.h"
#include "tool/rules/run_placeholders.h"
#include "window_catalogue/window_criteria.h"

namespace quelvane {

struct Rule {
    // What keeps a rule from being applied, in the order it is checked:
    // a match mode that cannot be understood, then a windows mode, then a
    // hidden mode, then a regular expression that cannot be used or that
    // the rule file's earlier ones left no room for, then no criteria, then
    // no new title.
    enum class Problem {
        none, noCriteria, noNewTitle, unknownMatchMode, unknownWindowsMode, invalidRegex, unknownHiddenMode,
        regexOverBudget
    };
    // Which of the matching windows the rule renames: the first catalogued
    // one, or every one that is neither a child nor a tool window.
    enum class Windows { first, all };

    std::u16string section;  // as the reader returned it
    unitWindowFinder::TWindowCriteria criteria;
    std::u16string newTitle;  // "settitle", placeholders not yet expanded
    Problem problem = Problem::none;
    std::u16string matchValue;  // "match" as written (after defaults); empty when absent
    Windows windows = Windows::first;
    std::u16string windowsValue;  // "windows" as written (after defaults); empty when absent
    // Whether windows that are not shown are candidates too (include) or not (skip).
    enum class Hidden { include, skip };
    Hidden hidden = Hidden::include;
    std::u16string hiddenValue;  // "hidden" as written (after defaults); empty when absent
    std::optional<unitWindowFinder::TCriteriaError> regexError;  // set with Problem::invalidRegex and regexOverBudget
    RunValues run;  // what %host%, %user% and %env:NAME% in newTitle put in, read with the rule
    bool operator==(const Rule&) const = default;
};

// The keys a rule section may hold, as readRule reads them; fromDefaults: a
// rule without the key takes it from the defaults section. The lint checks
// a file's keys against this same table.
struct RuleKey {
    std::u16string_view name;
    bool fromDefaults;
};
inline constexpr RuleKey kRuleKeys[] = {
    {u"exe", true},        {u"title", true},       {u"class", true},       {u"instance", true},
    {u"role", true},       {u"cmdline", true},     {u"notexe", true},      {u"nottitle", true},
    {u"notclass", true},   {u"notinstance", true}, {u"notrole", true},     {u"notcmdline", true},
    {u"match", true},      {u"windows", true},     {u"hidden", true},      {u"settitle", false},
};

// aName is a key of the table, as the table writes it.
bool isRuleKey(std::u16string_view aName);

// The section that gives defaults instead of being a rule (any letter case).
inline constexpr std::u16string_view kDefaultSection = u"_default";

// The rule of aSection, its values with defaults from the defaults section,
// its run placeholders read from aRun; nullopt for the defaults section itself.
// With aBudget, its regular expressions are compiled within what the rule
// file's earlier ones left of it (see TPatternBudget).
std::optional<Rule> readRule(const platform::IniFile& aRules, const std::u16string& aSection,
                             const RunFacts& aRun = RunFacts::ofThisProcess(),
                             unitWindowFinder::TPatternBudget* aBudget = nullptr);

// The "** " line reporting aRule's problem; empty when it has none. It
// follows the section's "Processing " line; named, it says the section too
// ("for section [NAME]"), for a line that stands alone.
enum class SectionNamed { no, yes };
std::u16string problemLine(const Rule& aRule, SectionNamed aNamed = SectionNamed::no);

}  // namespace quelvane
