// The sample as "Edit rules" makes it: nothing in it renames a window.
#include "platform/portable/commented_rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>


namespace platform::commented_rules_test {
namespace {

TEST(CommentedRules, EveryRuleButTheDefaultsIsAComment) {
    const std::string rules =
        "; about\n"
        "\n"
        "[_DEFAULT]\n"
        "hidden=skip\n"
        "[Scratch pad]\n"
        "exe=notepad.exe\n"
        "  ; a note\n"
        "settitle=Scratch\n"
        "[Next]\r\n"
        "title=x\r\n";
    const std::string made = withRulesCommentedOut(rules);
    const std::string expectedAfterNote =
        "; about\n"
        "\n"
        "[_DEFAULT]\n"
        "hidden=skip\n"
        ";[Scratch pad]\n"
        ";exe=notepad.exe\n"
        "  ; a note\n"
        ";settitle=Scratch\n"
        ";[Next]\r\n"
        ";title=x\r\n";
    ASSERT_TRUE(made.ends_with(expectedAfterNote)) << made;
    EXPECT_TRUE(made.starts_with("; Every rule below is commented out"));
}

// The sample the programs carry: read as a rule file, it has no section but
// the defaults.
TEST(CommentedRules, TheShippedSampleHasNoRuleLeft) {
    std::ifstream file(QUELVANE_SAMPLE_RULES_FILE, std::ios::binary);
    ASSERT_TRUE(file) << QUELVANE_SAMPLE_RULES_FILE;
    const std::string sample((std::istreambuf_iterator<char>(file)), {});
    const std::string made = withRulesCommentedOut(sample);
    std::size_t sections = 0;
    std::istringstream lines(made);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with('[')) {
            ++sections;
            EXPECT_EQ(line.substr(0, 10), "[_default]");
        }
    }
    EXPECT_EQ(sections, 1u);
}

}  // namespace
}  // namespace platform::commented_rules_test
