// The regular-expression engine as rules use it. The same table runs in the
// native build (Debian's libre2) and in the Windows build under Wine (the same
// release, its Unicode and Perl tables generated when it was built): the two
// must agree on every row.
#include "window_catalogue/regex_pattern.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace unitWindowFinder::regex_pattern_test {
namespace {

struct SearchCase {
    std::u16string pattern;
    std::u16string text;
    bool found;
};

TEST(RegexPattern, SearchesAsRulesExpect) {
    const SearchCase cases[] = {
        {u"Word", u"report - Word", true},
        {u"^Word", u"report - Word", false},
        {u"^report", u"report - Word", true},
        {u"WORD$", u"report - Word", true},
        {u"(?-i)WORD", u"report - Word", false},
        // Letter case beyond ASCII, from the Unicode tables.
        {u"\u00C9T\u00C9", u"un \u00E9t\u00E9", true},
        {u"\u0421\u041B\u041E\u0412\u041E", u"\u0441\u043B\u043E\u0432\u043E", true},
        {u"\u03A3", u"\u03C2", true},  // final sigma folds with capital sigma
        {u"(?-i)\u00C9", u"\u00E9", false},
        // Classes from the Perl and Unicode tables.
        {u"^\\d+$", u"12345", true},
        {u"^\\d+$", u"12a45", false},
        {u"^\\w+@\\w+$", u"admin@prod", true},
        {u"\\s", u"nospace", false},
        {u"^\\pL+$", u"\u00E9t\u00E9\u0441\u043B\u043E\u0432\u043E", true},
        {u"^\\p{Greek}+$", u"\u03B1\u03B2\u03B3", true},
        {u"^[[:upper:]]", u"Abc", true},
        // Characters beyond the basic plane are one character.
        {u"^.$", u"\U0001F600", true},
        {u"^..$", u"\U0001F600", false},
        // A lone surrogate reads as U+FFFD, never as half a character.
        {u"^\uFFFD$", std::u16string(1, char16_t{0xD800}), true},
        // Linear whatever the pattern: no backtracking blow-up.
        {u"(x+x+)+y", std::u16string(30000, u'x'), false},
    };
    for (const SearchCase& aCase : cases) {
        const TRegexPattern pattern(aCase.pattern);
        ASSERT_TRUE(pattern.ok()) << std::string(pattern.error().begin(), pattern.error().end());
        EXPECT_EQ(pattern.search(aCase.text), aCase.found)
            << "pattern " << aCase.pattern.size() << " units: " << std::string(aCase.pattern.begin(), aCase.pattern.end());
    }
}

TEST(RegexPattern, NamedGroupsInTheOrderTheyStand) {
    const TRegexPattern pattern(u"^(?P<user>\\w+)@(?:prod-)?(?P<host>[^:]+)(?P<rest>:.*)?$");
    ASSERT_TRUE(pattern.ok());
    EXPECT_EQ(pattern.groupNames(), (std::vector<std::u16string>{u"user", u"host", u"rest"}));
    EXPECT_EQ(pattern.searchGroups(u"admin@prod-db1: ~"),
              (std::optional<TNamedGroups>{{{u"user", u"admin"}, {u"host", u"db1"}, {u"rest", u": ~"}}}));
    // A group that took part in no match stands for nothing.
    EXPECT_EQ(pattern.searchGroups(u"root@db2"),
              (std::optional<TNamedGroups>{{{u"user", u"root"}, {u"host", u"db2"}, {u"rest", u""}}}));
    EXPECT_EQ(pattern.searchGroups(u"no at sign"), std::nullopt);
    // Texts beyond ASCII come back whole.
    const TRegexPattern word(u"^(?P<doc>.+?) - Word$");
    EXPECT_EQ(word.searchGroups(u"\u00E9t\u00E9 \U0001F600.docx - Word"),
              (std::optional<TNamedGroups>{{{u"doc", u"\u00E9t\u00E9 \U0001F600.docx"}}}));
}

TEST(RegexPattern, ABadPatternSaysWhyAndFindsNothing) {
    const struct {
        std::u16string pattern;
        std::u16string error;
    } cases[] = {
        {u"(unclosed", u"missing ): (unclosed"},
        {u"a**", u"bad repetition operator: **"},
        {u"[z-a]", u"invalid character class range: z-a"},
        {u"(?P<n", u"invalid named capture group: (?P<n"},
        {u"\\8", u"invalid escape sequence: \\8"},
        {u"a{2,1}", u"invalid repetition size: {2,1}"},
        {u"x{1001}", u"invalid repetition size: {1001}"},
    };
    for (const auto& aCase : cases) {
        const TRegexPattern pattern(aCase.pattern);
        EXPECT_FALSE(pattern.ok());
        EXPECT_EQ(pattern.error(), aCase.error);
        EXPECT_FALSE(pattern.search(u"anything"));
        EXPECT_EQ(pattern.searchGroups(u"anything"), std::nullopt);
    }
}

}  // namespace
}  // namespace unitWindowFinder::regex_pattern_test
