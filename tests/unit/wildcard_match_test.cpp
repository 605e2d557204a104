// Wildcard patterns: `*` any run, `?` one code point, a-z without regard to
// case, everything else exact; checked by a table and against the plain
// quadratic reference on random patterns and texts.
#include "window_catalogue/wildcard_match.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/text_encoding.h"
#include "tests/support/reference_wildcard.h"

namespace unitWindowFinder::wildcard_match_test {
namespace {

struct Case {
    std::u16string_view pattern, text;
    bool matches;
};

// U+1F600 (a surrogate pair) and U+00E9 / U+00C9 (é / É).
const Case kCases[] = {
    {u"* - Mail", u"Inbox (3) - Mail", true},
    {u"* - Mail", u" - Mail", true},
    {u"* - Mail", u"Inbox - Mail - Draft", false},
    {u"report-v??.docx - Word", u"report-v12.docx - Word", true},
    {u"report-v??.docx - Word", u"report-v1.docx - Word", false},
    {u"report-v??.docx - Word", u"report-v123.docx - Word", false},
    {u"REPORT-V??.DOCX - word", u"report-v12.docx - Word", true},
    {u"*", u"", true},
    {u"*", u"anything", true},
    {u"**", u"", true},
    {u"", u"", true},
    {u"", u"x", false},
    {u"?", u"", false},
    {u"?", u"\U0001F600", true},           // a surrogate pair is one character
    {u"??", u"\U0001F600", false},
    {u"?", u"\xD800", true},               // so is a lone surrogate
    {u"a?c", u"a\U0001F600c", true},
    {u"a??c", u"a\U0001F600c", false},
    {u"*\U0001F600*", u"x\U0001F600y", true},
    {u"*\U0001F600*", u"x\xD83Dy", false},  // half a pair is not the pair
    {u"\u00e9*", u"\u00c9t\u00e9", false},  // only a-z are folded
    {u"\u00e9*", u"\u00e9t\u00e9", true},
    {u"*a*a*a*a*b", u"aaaaaaaaaaaaaaaaaaaa", false},
    {u"*a*a*a*a*b", u"xaxaxaxaxb", true},
    {u"*a*a*a*a*b", u"xaxaxaxb", false},
    {u"ab*ab", u"ab", false},                // the two anchors may not overlap
    {u"ab*ba", u"aba", false},
    {u"ab*ba", u"abba", true},
    {u"a*b?d*e", u"aXbcdYe", true},
    {u"a*b?d*e", u"aXbcYe", false},
    {u"*?*?*", u"x", false},
    {u"*?*?*", u"xy", true},
    {u"*abc?e*", u"ababcabcde", true},       // the first candidate fails, a later one fits
    {u"*[ab]*", u"a[b]c", false},            // brackets are plain characters
    {u"[abc]", u"b", false},
    {u"*[b]*", u"a[b]c", true},
    {u"C:\\*\\a.txt - Editor", u"C:\\work\\a.txt - Editor", true},
    {u"*%title%*", u"my %TITLE% here", true},
};

TEST(WildcardMatch, FollowsTheTable) {
    for (const Case& c : kCases) {
        EXPECT_EQ(wildcardMatches(c.pattern, c.text), c.matches)
            << platform::toUtf8(c.pattern) << " against " << platform::toUtf8(c.text);
        EXPECT_EQ(quelvane::testing::referenceWildcardMatches(c.pattern, c.text), c.matches)
            << "reference: " << platform::toUtf8(c.pattern) << " against " << platform::toUtf8(c.text);
    }
}

TEST(WildcardMatch, OnePatternServesManyTexts) {
    const TWildcardPattern pattern(u"*- ?ail");
    EXPECT_TRUE(pattern.matches(u"Inbox - Mail"));
    EXPECT_TRUE(pattern.matches(u"x - mail"));
    EXPECT_FALSE(pattern.matches(u"x - Mai"));
    EXPECT_TRUE(pattern.matches(u"- Nail"));
}

TEST(WildcardMatch, SegmentsLongerThanOneMaskWordAreSearchedWhole) {
    // A middle segment of 150 characters spans three 64-bit words, with `?`
    // on both sides of each word boundary.
    std::u16string segment;
    for (int i = 0; i < 150; ++i) segment += (i % 63 == 0 || i % 64 == 0) ? u'?' : static_cast<char16_t>(u'a' + i % 7);
    std::u16string text = u"head";
    for (int i = 0; i < 150; ++i) text += static_cast<char16_t>(u'A' + i % 7);
    text += u"tail";
    const std::u16string pattern = u"h*" + segment + u"*l";
    EXPECT_TRUE(wildcardMatches(pattern, text));
    std::u16string broken = text;
    broken[4 + 100] = u'#';  // position 100 is no `?`
    EXPECT_FALSE(wildcardMatches(pattern, broken));
    EXPECT_EQ(quelvane::testing::referenceWildcardMatches(pattern, broken), false);
}

TEST(WildcardMatch, AgreesWithTheReferenceOnRandomPatterns) {
    // A small alphabet so that matches are frequent, with a surrogate pair,
    // a lone surrogate and both letter cases.
    const std::u16string alphabet[] = {u"a", u"A", u"b", u"B", u"*", u"?", u"\U0001F600", u"\xDE00", u"\u00e9"};
    std::mt19937 random(20260301);
    const auto randomText = [&](std::size_t aMaxLength, std::size_t aFirstPiece, std::size_t aLastPiece) {
        std::u16string text;
        const std::size_t length = random() % (aMaxLength + 1);
        for (std::size_t i = 0; i < length; ++i) {
            text += alphabet[aFirstPiece + random() % (aLastPiece - aFirstPiece + 1)];
        }
        return text;
    };
    int matched = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::u16string pattern = randomText(8, 0, 8);
        // Texts without `*` and `?`, so that the pattern's are not met literally too often.
        std::u16string text = randomText(12, 0, 3);
        if (round % 3 == 0) text += randomText(3, 6, 8);
        const bool expected = quelvane::testing::referenceWildcardMatches(pattern, text);
        ASSERT_EQ(wildcardMatches(pattern, text), expected)
            << platform::toUtf8(pattern) << " against " << platform::toUtf8(text);
        matched += expected ? 1 : 0;
    }
    EXPECT_GT(matched, 500) << "the random cases should also match, not only miss";
}

}  // namespace
}  // namespace unitWindowFinder::wildcard_match_test
