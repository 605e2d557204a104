// A rule as read from its section: criteria and match mode with defaults, the
// new title, and which problem it reports, in which order.
#include "tool/rules/rule.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "platform/text_encoding.h"
#include "window_catalogue/ascii_text.h"

namespace quelvane::rule_test {
namespace {

using unitWindowFinder::TMatchMode;

// Sections of keys and values, looked up as the INI readers do: names
// without regard to a-z case, the first section of a name wins.
class FakeIniFile final : public platform::IniFile {
public:
    using Keys = std::map<std::u16string, std::u16string>;
    // The order given here is kept, and it matters: where two sections share a name, the earlier
    // one answers.
    explicit FakeIniFile(std::vector<std::pair<std::u16string, Keys>> someSections)
        : fSections(std::move(someSections)) {}

    // Gives the names in file order and as written, with a repeated name listed again.
    std::vector<std::u16string> sectionNames() const override {
        std::vector<std::u16string> names;
        for (const auto& section : fSections) names.push_back(section.first);
        return names;
    }
    // The default is returned only for an absent key. A key that is present with an empty value
    // gives the empty text, and this difference is what lets a rule override an inherited value
    // with nothing.
    std::u16string readString(std::u16string_view aSection, std::u16string_view aKey,
                              std::u16string_view aDefault) const override {
        for (const auto& [name, keys] : fSections) {
            if (!unitWindowFinder::sameTextAscii(name, aSection)) continue;
            for (const auto& [key, value] : keys) {
                if (unitWindowFinder::sameTextAscii(key, aKey)) return value;
            }
            // Ends the search at the first section of that name even when it lacks the key, so a
            // later section of the same name is never consulted.
            break;
        }
        return std::u16string(aDefault);
    }

private:
    // Sections are a list so that order and repeated names survive. Keys are a map that does
    // regard case, so "exe" and "Exe" could both be stored, and the lookup would return whichever
    // sorts first.
    std::vector<std::pair<std::u16string, FakeIniFile::Keys>> fSections;
};

TEST(Rule, TheDefaultsSectionIsNoRuleInAnyCase) {
    const FakeIniFile rules({{u"_DEFAULT", {{u"exe", u"a.exe"}}}});
    for (const std::u16string name : {u"_default", u"_Default", u"_DEFAULT"}) {
        EXPECT_FALSE(readRule(rules, name).has_value());
    }
    // One letter more makes it an ordinary name, so the whole name is compared and not its
    // beginning. No such section exists in the file either: a rule is still returned, and judging
    // its content is left to the problem field.
    EXPECT_TRUE(readRule(rules, u"_defaults").has_value());
}

TEST(Rule, TakesEveryKeyButTheNewTitleFromTheDefaultsWhenAbsent) {
    // Each section tests one way of meeting the defaults: keys absent, keys present with another
    // or an empty value, an empty match mode, and nothing of its own at all.
    const FakeIniFile rules({
        {u"_default", {{u"exe", u"a.exe"}, {u"title", u"T*"}, {u"class", u"C"}, {u"match", u"wildcard"},
                       {u"settitle", u"never inherited"}}},
        {u"Inherits", {{u"settitle", u"New"}}},
        {u"Overrides", {{u"exe", u""}, {u"match", u"EXACT"}, {u"title", u"Own"}, {u"settitle", u"x"}}},
        {u"Empty match", {{u"match", u""}, {u"settitle", u"x"}}},
        {u"No new title", {}},
    });
    const std::optional<Rule> inherits = readRule(rules, u"Inherits");
    ASSERT_TRUE(inherits);
    EXPECT_EQ(inherits->section, u"Inherits");
    EXPECT_EQ(inherits->criteria.exeName, u"a.exe");
    EXPECT_EQ(inherits->criteria.windowTitle, u"T*");
    EXPECT_EQ(inherits->criteria.windowClass, u"C");
    EXPECT_EQ(inherits->criteria.mode, TMatchMode::wildcard);
    // The mode's text is kept beside the parsed mode, because the problem line has to quote an
    // unknown one.
    EXPECT_EQ(inherits->matchValue, u"wildcard");
    EXPECT_EQ(inherits->newTitle, u"New");
    EXPECT_EQ(inherits->problem, Rule::Problem::none);

    const std::optional<Rule> overrides = readRule(rules, u"Overrides");
    ASSERT_TRUE(overrides);
    EXPECT_EQ(overrides->criteria.exeName, u"") << "an empty value is no criterion, not the default";
    EXPECT_EQ(overrides->criteria.windowTitle, u"Own");
    EXPECT_EQ(overrides->criteria.mode, TMatchMode::exact);
    EXPECT_EQ(overrides->problem, Rule::Problem::none);

    const std::optional<Rule> emptyMatch = readRule(rules, u"Empty match");
    ASSERT_TRUE(emptyMatch);
    // The section's empty value hides the inherited "wildcard", and the mode then falls back to
    // exact, the one used when none is given.
    EXPECT_EQ(emptyMatch->criteria.mode, TMatchMode::exact) << "an empty match value counts as none";
    EXPECT_EQ(emptyMatch->problem, Rule::Problem::none);

    const std::optional<Rule> noNewTitle = readRule(rules, u"No new title");
    ASSERT_TRUE(noNewTitle);
    EXPECT_EQ(noNewTitle->newTitle, u"");
    // The criteria are inherited, so the only thing lacking is the new title. Had the "settitle"
    // of the defaults been inherited, there would be no problem to report.
    EXPECT_EQ(noNewTitle->problem, Rule::Problem::noNewTitle);
}

// The order is match mode, windows mode, criteria, new title, and only the first problem found is
// reported.
TEST(Rule, ReportsOneProblemInAFixedOrder) {
    struct Case {
        FakeIniFile::Keys keys;
        Rule::Problem problem;
        std::u16string_view line;
    };
    // Most entries have more than one thing wrong, which is what fixes the order. An empty section
    // lacks criteria and title and reports the criteria; windows=2 alone lacks both as well but
    // reports the windows mode; windows=al with match=glob reports the match mode.
    const Case cases[] = {
        {{}, Rule::Problem::noCriteria, u"** No search criteria specified for section"},
        {{{u"settitle", u"x"}}, Rule::Problem::noCriteria, u"** No search criteria specified for section"},
        {{{u"class", u"C"}}, Rule::Problem::noNewTitle, u"** Not 'settitle' for section"},
        {{{u"match", u"glob"}}, Rule::Problem::unknownMatchMode, u"** Unknown match mode 'glob' for section"},
        {{{u"match", u"glob"}, {u"class", u"C"}, {u"settitle", u"x"}}, Rule::Problem::unknownMatchMode,
         u"** Unknown match mode 'glob' for section"},
        {{{u"match", u"wildcards"}, {u"class", u"C"}}, Rule::Problem::unknownMatchMode,
         u"** Unknown match mode 'wildcards' for section"},
        {{{u"match", u"WildCard"}, {u"class", u"C"}, {u"settitle", u"x"}}, Rule::Problem::none, u""},
        {{{u"windows", u"every"}, {u"class", u"C"}, {u"settitle", u"x"}}, Rule::Problem::unknownWindowsMode,
         u"** Unknown windows mode 'every' for section"},
        {{{u"windows", u"2"}}, Rule::Problem::unknownWindowsMode, u"** Unknown windows mode '2' for section"},
        {{{u"windows", u"al"}, {u"match", u"glob"}}, Rule::Problem::unknownMatchMode,
         u"** Unknown match mode 'glob' for section"},
        {{{u"windows", u"ALL"}, {u"class", u"C"}}, Rule::Problem::noNewTitle, u"** Not 'settitle' for section"},
    };
    for (const Case& c : cases) {
        const FakeIniFile rules({{u"Rule", c.keys}});
        const std::optional<Rule> rule = readRule(rules, u"Rule");
        ASSERT_TRUE(rule);
        // The index in the message is the distance from the start of the array, counted from 0.
        EXPECT_EQ(rule->problem, c.problem) << "case " << (&c - cases);
        EXPECT_EQ(problemLine(*rule), c.line) << "case " << (&c - cases);
    }
}

TEST(Rule, TheWindowsModeIsFirstUnlessAllAndComesFromTheDefaults) {
    const FakeIniFile rules({
        {u"_default", {{u"windows", u"All"}}},
        {u"Inherits", {{u"exe", u"a.exe"}, {u"settitle", u"x"}}},
        {u"First", {{u"exe", u"a.exe"}, {u"windows", u"FIRST"}, {u"settitle", u"x"}}},
        {u"Empty", {{u"exe", u"a.exe"}, {u"windows", u""}, {u"settitle", u"x"}}},
    });
    // Has no defaults section, so it shows the mode a rule gets when nobody names one, apart from
    // the "All" that the other file would hand down.
    const FakeIniFile plain({{u"Plain", {{u"exe", u"a.exe"}, {u"settitle", u"x"}}}});
    struct Case {
        // A reference, so both rule files have to be declared before the table and outlive it.
        const FakeIniFile& rules;
        std::u16string section;
        Rule::Windows windows;
    };
    const Case cases[] = {
        {rules, u"Inherits", Rule::Windows::all},
        {rules, u"First", Rule::Windows::first},
        {rules, u"Empty", Rule::Windows::first},  // an empty value counts as none
        {plain, u"Plain", Rule::Windows::first},
    };
    for (const Case& c : cases) {
        const std::optional<Rule> rule = readRule(c.rules, c.section);
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->windows, c.windows) << platform::toUtf8(c.section);
        EXPECT_EQ(rule->problem, Rule::Problem::none) << platform::toUtf8(c.section);
    }
    // An unknown mode is not quietly taken as "first". The rule that inherits it reports it,
    // although its own section is complete.
    const FakeIniFile bad({{u"_default", {{u"windows", u"each"}}}, {u"A", {{u"exe", u"a.exe"}, {u"settitle", u"x"}}}});
    EXPECT_EQ(problemLine(*readRule(bad, u"A")), u"** Unknown windows mode 'each' for section");
}

TEST(Rule, AnUnknownMatchModeFromTheDefaultsIsReportedForEachRule) {
    const FakeIniFile rules({{u"_default", {{u"match", u"Fuzzy"}}}, {u"A", {{u"exe", u"a.exe"}, {u"settitle", u"x"}}}});
    const std::optional<Rule> rule = readRule(rules, u"A");
    ASSERT_TRUE(rule);
    // The value is quoted with its capital letter as written in the defaults, although modes are
    // compared without regard to case.
    EXPECT_EQ(problemLine(*rule), u"** Unknown match mode 'Fuzzy' for section");
}

}  // namespace
}  // namespace quelvane::rule_test
