// Pairing a rule file's rules read again with those read before: the same
// rule first, in file order, else one of the same name, each old rule once.
#include "tool/keeper/rule_pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvane::rule_pairing_test {
namespace {

Rule ruleOf(std::u16string aSection, std::u16string aTitle) {
    Rule rule;
    rule.section = std::move(aSection);
    rule.criteria.windowTitle = u"Doc";
    rule.newTitle = std::move(aTitle);
    return rule;
}

// For each new rule: the old one it pairs with (the same, else one of its
// name, as a reread names a change), or kNone.
std::vector<std::size_t> pairingsOf(const std::vector<Rule>& someOld, const std::vector<Rule>& someNew) {
    RulePairing pairing(someOld);
    std::vector<std::size_t> paired;
    for (const Rule& rule : someNew) {
        std::size_t old = pairing.firstSame(rule);
        if (old == RulePairing::kNone) old = pairing.firstNamed(rule);
        if (old != RulePairing::kNone) pairing.pair(old);
        paired.push_back(old);
    }
    return paired;
}

TEST(RulePairing, TheSameRuleFirstThenOneOfItsNameEachOnce) {
    constexpr std::size_t none = RulePairing::kNone;
    struct Case {
        const char* what;
        std::vector<Rule> old;
        std::vector<Rule> now;
        std::vector<std::size_t> expected;
    };
    const Rule a = ruleOf(u"A", u"a");
    const Rule b = ruleOf(u"B", u"b");
    const Rule changedA = ruleOf(u"A", u"a2");
    const Case cases[] = {
        {"unchanged", {a, b}, {a, b}, {0, 1}},
        {"reordered", {a, b}, {b, a}, {1, 0}},
        {"one added, one removed", {a}, {b}, {none}},
        {"a changed rule pairs with its name", {a, b}, {changedA, b}, {0, 1}},
        {"the same rule before one of its name", {changedA, a}, {a, changedA}, {1, 0}},
        {"a repeated section, one old rule for each new one, in file order", {a, a, a}, {a, a, a, a}, {0, 1, 2, none}},
        {"a name differs in letter case: another section", {a}, {ruleOf(u"a", u"a")}, {none}},
    };
    for (const Case& each : cases) EXPECT_EQ(pairingsOf(each.old, each.now), each.expected) << each.what;
}

// A rule differs in any value it holds: the pairing by content tells them
// apart, whatever the hash.
TEST(RulePairing, RulesThatDifferInAnyValueAreNotTheSame) {
    Rule other = ruleOf(u"A", u"a");
    other.criteria.exclusion(unitWindowFinder::TCriterion::windowClass) = u"X";
    const std::vector<Rule> old{ruleOf(u"A", u"a")};
    RulePairing pairing(old);
    EXPECT_EQ(pairing.firstSame(other), RulePairing::kNone);
    EXPECT_EQ(pairing.firstNamed(other), 0u);
    EXPECT_EQ(contentHash(ruleOf(u"A", u"a")), contentHash(ruleOf(u"B", u"a"))) << "the name is looked up apart";
}

}  // namespace
}  // namespace quelvane::rule_pairing_test
