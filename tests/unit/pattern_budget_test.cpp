// One budget for all the regular expressions of a rule file: the patterns
// are compiled in file order within what is left of it, and the rules past it
// are skipped with their line, on the in-memory desktop by a real run.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_desktop.h"
#include "tool/program/program.h"
#include "window_catalogue/pattern_budget.h"
#include "window_catalogue/window_criteria.h"

namespace quelvane::pattern_budget_test {
namespace {

using testing::RecordingLineWriter;
using testing::TempDirectory;
using testing::TestDesktop;
using unitWindowFinder::TCriterion;
using unitWindowFinder::TMatchMode;
using unitWindowFinder::TPatternBudget;
using unitWindowFinder::TWindowCriteria;

// A pattern RE2 accepts alone that takes megabytes: every letter and digit
// of Unicode, 300 times over, then the rule's own number.
std::u16string largePattern(int aNumber) { return u"(\\pL|\\pN){300}" + platform::fromUtf8(std::to_string(aNumber)); }

TWindowCriteria titleCriteria(const std::u16string& aPattern) {
    TWindowCriteria criteria;
    criteria.mode = TMatchMode::regex;
    criteria.windowTitle = aPattern;
    return criteria;
}

const std::u16string kOverBudget =
    u"** Regular expression in 'title' for section not compiled - the rule file's regular expressions take more "
    u"than 32 MiB";

TEST(PatternBudget, ThreeHundredLargePatternsStopAtTheBudgetAndTheEarlierOnesWork) {
    // A small pattern first, then the 300 large ones: their windows'
    // titles would be longer than a catalogued title can be, so that only
    // what each rule says shows whether it was compiled and searched.
    std::string file = "[Report]\nmatch=regex\ntitle=^Report\nsettitle=Renamed report\n";
    for (int each = 1; each <= 300; ++each) {
        const std::string number = std::to_string(each);
        file += "[R" + number + "]\nmatch=regex\ntitle=(\\pL|\\pN){300}" + number + "\nsettitle=Renamed " + number + "\n";
    }
    // Rules of the other modes need no budget: they work past it.
    file += "[Plain]\ntitle=Notes\nsettitle=Plain notes\n";
    TempDirectory directory;
    directory.write("quelvane.ini", file);
    TestDesktop desktop;
    const platform::WindowHandle report = desktop.add(u"app.exe", u"Report 3", u"App");
    const platform::WindowHandle notes = desktop.add(u"notepad.exe", u"Notes", u"Notepad");
    RecordingLineWriter output;
    EXPECT_EQ(runProgram({}, directory.path() / "quelvane", desktop, output), 0);

    const std::vector<std::u16string>& lines = output.lines();
    ASSERT_EQ(lines.size(), 2u + 2 * 302);
    // Rule N's lines, [Report] being rule 0.
    const auto processingOf = [&](int aRule) { return lines[2 + 2 * static_cast<std::size_t>(aRule)]; };
    const auto outcomeOf = [&](int aRule) { return lines[3 + 2 * static_cast<std::size_t>(aRule)]; };
    EXPECT_EQ(outcomeOf(0), u"-- Success");
    EXPECT_EQ(desktop.window(report).spec.title, u"Renamed report");
    int firstSkipped = 0;
    for (int rule = 1; rule <= 300 && firstSkipped == 0; ++rule) {
        if (outcomeOf(rule) == kOverBudget) firstSkipped = rule;
    }
    // Several such patterns fit in the budget, far from all of them.
    EXPECT_GT(firstSkipped, 3);
    EXPECT_LT(firstSkipped, 20);
    for (int rule = 1; rule < firstSkipped; ++rule) {
        EXPECT_EQ(outcomeOf(rule), u"** Could not find window for this section") << rule;
    }
    for (int rule = firstSkipped; rule <= 300; ++rule) {
        EXPECT_EQ(processingOf(rule), u"Processing R" + platform::fromUtf8(std::to_string(rule)));
        EXPECT_EQ(outcomeOf(rule), kOverBudget) << rule;
    }
    EXPECT_EQ(outcomeOf(301), u"-- Success");
    EXPECT_EQ(desktop.window(notes).spec.title, u"Plain notes");
}

TEST(PatternBudget, WhatCompilesNeverTakesMoreThanTheBudget) {
    const std::int64_t oneLarge = unitWindowFinder::TRegexPattern(largePattern(0)).cost();
    ASSERT_GT(oneLarge, 1 << 20);
    TPatternBudget budget(3 * oneLarge + oneLarge / 2);
    std::int64_t charged = 0;
    std::vector<bool> compiled;
    for (int each = 1; each <= 6; ++each) {
        TWindowCriteria criteria = titleCriteria(largePattern(each));
        const auto error = criteria.compile(&budget);
        compiled.push_back(!error);
        if (!error) {
            charged += criteria.regexes->patterns[1]->cost();
            EXPECT_TRUE(criteria.matches(u"app", std::u16string(300, u'x') + platform::fromUtf8(std::to_string(each)), u"App"));
        } else {
            EXPECT_TRUE(error->overBudget);
            EXPECT_EQ(error->key(), u"title");
            // Left without patterns, the criteria take no window, and no
            // matcher compiles them behind the budget's back.
            ASSERT_NE(criteria.regexes, nullptr);
            EXPECT_EQ(criteria.regexes->patterns[1], nullptr);
            EXPECT_FALSE(criteria.matches(u"app", std::u16string(300, u'x') + u"4", u"App"));
        }
    }
    EXPECT_EQ(compiled, (std::vector<bool>{true, true, true, false, false, false}));
    EXPECT_LE(charged, 3 * oneLarge + oneLarge / 2);
    // Once a pattern did not fit, nothing is tried any more, however small.
    TWindowCriteria small = titleCriteria(u"^Notes$");
    const auto error = small.compile(&budget);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->overBudget);
}

TEST(PatternBudget, APatternSharedByManyRulesIsChargedOnce) {
    const std::int64_t oneLarge = unitWindowFinder::TRegexPattern(largePattern(7)).cost();
    TPatternBudget budget(oneLarge + oneLarge / 2);
    for (int each = 0; each < 50; ++each) {
        TWindowCriteria criteria = titleCriteria(largePattern(7));
        EXPECT_FALSE(criteria.compile(&budget).has_value()) << each;
        EXPECT_TRUE(criteria.matches(u"app", std::u16string(300, u'y') + u"7", u"App"));
    }
    // A second pattern of the same size does not fit in what is left.
    TWindowCriteria other = titleCriteria(largePattern(8));
    const auto error = other.compile(&budget);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->overBudget);
}

TEST(PatternBudget, AnExclusionPastTheBudgetIsNamedAndKeepsEveryWindowOut) {
    TWindowCriteria criteria;
    criteria.mode = TMatchMode::regex;
    criteria.exeName = u"app";
    criteria.exclusion(TCriterion::windowTitle) = largePattern(9);
    TPatternBudget roomForTheExe(1 << 20);
    const auto error = criteria.compile(&roomForTheExe);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->overBudget);
    EXPECT_EQ(error->key(), u"nottitle");
    EXPECT_FALSE(criteria.matches(u"app", u"plain", u"App"));
}

}  // namespace
}  // namespace quelvane::pattern_budget_test
