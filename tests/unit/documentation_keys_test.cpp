// Every page that lists the rule keys lists those of the one table of keys:
// the help, the manual page, the README and the rule file's page name the
// same keys, and the same keys that [_default] gives; and the outcome lines
// of a rule's problems are in each of the pages that list outcomes.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "tool/program/help.h"
#include "tool/rules/rule.h"

namespace quelvane::documentation_keys_test {
namespace {

using Keys = std::vector<std::string>;  // in the table's order

Keys tableKeys(bool onlyFromDefaults) {
    Keys keys;
    for (const RuleKey& key : kRuleKeys) {
        if (!onlyFromDefaults || key.fromDefaults) keys.push_back(platform::toUtf8(key.name));
    }
    return keys;
}

std::set<std::string> asSet(const Keys& someKeys) { return {someKeys.begin(), someKeys.end()}; }

std::string sourceFile(const std::string& aPath) {
    std::ifstream file(std::string(QUELVANE_SOURCE_DIR) + "/" + aPath, std::ios::binary);
    EXPECT_TRUE(file) << aPath;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The text from the line aStart begins up to the next line that starts with aNext.
std::string part(const std::string& aText, const std::string& aStart, const std::string& aNext) {
    const std::size_t start = aText.find("\n" + aStart);
    EXPECT_NE(start, std::string::npos) << aStart;
    if (start == std::string::npos) return {};
    const std::size_t end = aText.find("\n" + aNext, start + 1 + aStart.size());
    return aText.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

Keys matches(const std::string& aText, const std::regex& aPattern) {
    Keys found;
    for (auto each = std::sregex_iterator(aText.begin(), aText.end(), aPattern); each != std::sregex_iterator(); ++each) {
        found.push_back((*each)[1]);
    }
    return found;
}

// A Markdown page: the key column of the table of keys, and the backticked
// keys of the sentence that says what _default supplies.
void expectMarkdownListsTheTable(const std::string& aPage, const std::string& aHeading) {
    SCOPED_TRACE(aPage);
    const std::string keysPart = part(sourceFile(aPage), aHeading, "## ");
    EXPECT_EQ(asSet(matches(keysPart, std::regex(R"(\n\| `([a-z]+)` \|)"))), asSet(tableKeys(false)));
    std::smatch sentence;
    ASSERT_TRUE(std::regex_search(keysPart, sentence, std::regex(R"(supplies defaults\s+for\s+((?:`[a-z]+`(?:,\s|\sand\s)?)+))")));
    EXPECT_EQ(matches(sentence[1].str(), std::regex("`([a-z]+)`")), tableKeys(true));
}

TEST(DocumentationKeys, TheReadmeListsTheKeysOfTheTable) {
    expectMarkdownListsTheTable("README.md", "## Keys and outcome lines");
}

TEST(DocumentationKeys, TheRuleFilePageListsTheKeysOfTheTable) {
    expectMarkdownListsTheTable("doc/rules.md", "## Keys and matching");
}

// The manual page: a .TP entry per key (a key with modes has one per mode),
// and the keys named where _default is described.
TEST(DocumentationKeys, TheManualPageListsTheKeysOfTheTable) {
    const std::string ruleFile = part(sourceFile("doc/quelvane.1.in"), ".SH RULE FILE", ".SH ");
    EXPECT_EQ(asSet(matches(ruleFile, std::regex(R"(\n\.TP[^\n]*\n\.BI? ([a-z]+)=)"))), asSet(tableKeys(false)));
    const std::size_t start = ruleFile.find("gives defaults for");
    const std::size_t end = ruleFile.find("to every rule", start);
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(matches(ruleFile.substr(start, end - start), std::regex(R"(\n\.BR? ([a-z]+))")), tableKeys(true));
}

// The help: a line per key, and the keys [_default] gives, made from the table.
TEST(DocumentationKeys, TheHelpListsTheKeysOfTheTable) {
    std::string help;
    for (const std::u16string& line : helpLines(std::u16string_view(u"not looked for"))) {
        help += "\n" + platform::toUtf8(line);
    }
    const std::string keysPart = part(help, "Each [section] is a rule", "Values compare");
    EXPECT_EQ(asSet(matches(keysPart, std::regex(R"(\n  ([a-z]+)=)"))), asSet(tableKeys(false)));
    std::smatch sentence;
    ASSERT_TRUE(std::regex_search(keysPart, sentence, std::regex(R"(gives every rule defaults\s+for\s+([a-z,\s]+)\.)")))
        << keysPart;
    EXPECT_EQ(matches(" " + sentence[1].str(), std::regex(R"([\s,]([a-z]+))")),
              [] {
                  Keys withAnd = tableKeys(true);
                  if (withAnd.size() > 1) withAnd.insert(withAnd.end() - 1, "and");
                  return withAnd;
              }());
}

// A line as the manual page's roff writes it.
std::string inRoff(std::string aLine) {
    std::string roff;
    for (const char c : aLine) {
        if (c == '-') roff += "\\-";
        else if (c == '\'') roff += "\\(aq";
        else roff += c;
    }
    return roff;
}

// Every line a rule's problem gives is in the outcome tables of the README
// and the rule file's page, and in the manual page's OUTPUT.
TEST(DocumentationOutcomes, EveryProblemLineOfARuleIsInEveryPage) {
    const std::string readme = part(sourceFile("README.md"), "## Keys and outcome lines", "## ");
    const std::string rules = part(sourceFile("doc/rules.md"), "## Outcome lines", "## ");
    const std::string manual = part(sourceFile("doc/quelvane.1.in"), ".SH OUTPUT", ".SH ");
    int problems = 0;
    for (int each = 0; each <= static_cast<int>(Rule::Problem::regexOverBudget); ++each) {
        Rule rule;
        rule.problem = static_cast<Rule::Problem>(each);
        if (rule.problem == Rule::Problem::none) continue;
        rule.matchValue = rule.windowsValue = rule.hiddenValue = u"VALUE";
        rule.regexError = unitWindowFinder::TCriteriaError{unitWindowFinder::TCriterion::windowTitle, u"REASON"};
        std::string line = platform::toUtf8(problemLine(rule));
        // The pages write the key a pattern was given in as KEY.
        if (const std::size_t key = line.find("'title'"); key != std::string::npos) line.replace(key, 7, "'KEY'");
        SCOPED_TRACE(line);
        ++problems;
        EXPECT_NE(readme.find("| `" + line + "` |"), std::string::npos);
        EXPECT_NE(rules.find("| `" + line + "` |"), std::string::npos);
        EXPECT_NE(manual.find("\n.B " + inRoff(line) + "\n"), std::string::npos);
    }
    EXPECT_EQ(problems, 7);
}

}  // namespace
}  // namespace quelvane::documentation_keys_test
