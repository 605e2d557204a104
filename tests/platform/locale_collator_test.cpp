// The locale comparison that orders and de-duplicates window keys. The table
// holds CompareStringW's answers (NORM_IGNORECASE, measured under Wine); the
// same test runs on Windows and, against ICU, everywhere else.
#include "platform/locale_collator.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace platform::locale_collator_test {
namespace {

int sign(int aValue) { return (aValue > 0) - (aValue < 0); }

// The texts' code units in hexadecimal, for messages.
std::string hex(std::u16string_view aText) {
    std::string text;
    for (const char16_t unit : aText) {
        char buffer[8];
        std::snprintf(buffer, sizeof(buffer), "%04X ", static_cast<unsigned>(unit));
        text += buffer;
    }
    return text;
}

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

struct Case {
    std::u16string_view left, right;
    int expected;  // -1, 0, 1 as CompareStringW answers
    // Off Windows the two texts differ too, but their order may not be
    // Windows'.
    bool orderOnlyOnWindows = false;
};

const Case kCases[] = {
    // Letter case of a-z and beyond, accents kept, window keys in order.
    {u"a.exe|Abc|C", u"A.EXE|abc|c", 0},
    {u"\u00c9", u"\u00e9", 0},
    {u"\u00e9cole", u"ecole", 1},
    {u"|x|y", u"a.exe|x|y", -1},
    {u"b.exe|X|C", u"a.exe|Y|D", 1},
    {u"a.exe|b|D", u"a.exe|\u00c9cole|D", -1},
    {u"", u"", 0},
    {u"", u"a", -1},
    {u"abc", u"abcd", -1},
    {u"\u0416\u0443\u0440\u043d\u0430\u043b", u"\u0416\u0423\u0420\u041d\u0410\u041b", 0},  // Журнал
    {u"\u03a3\u03bf\u03c6\u03af\u03b1", u"\u03c3\u03bf\u03c6\u03af\u03b1", 0},            // Σοφία
    {u"\u0130", u"i", 1},                                                                 // İ
    {u"\u0131", u"I", 1},                                                                 // ı
    {u"e\u0301", u"\u00c9", 0},                                                           // canonically equal
    {u"\u212a", u"k", 0},                                                                 // Kelvin sign
    // Widths and compatibility forms count.
    {u"Report\u00b2", u"Report2", 1},
    {u"\uff24\uff4f\uff43", u"Doc", 1},  // fullwidth Ｄｏｃ
    {u"\uff24\uff4f\uff43", u"\uff44\uff4f\uff43", 0},
    {u"\uff76\uff85", u"\u30ab\u30ca", -1, true},  // halfwidth and fullwidth katakana
    {u"\u3042", u"\u30a2", 1, true},                // hiragana and katakana
    {u"\u2460", u"1", 1},                         // ①
    {u"\u210c", u"H", 1},                         // ℌ
    {u"x\u00a0y", u"x y", 1},                     // no-break space
    {u"\u00aa", u"a", 1},                         // ª
    {u"\u00b5", u"\u03bc", -1, true},             // micro sign and mu
    {u"\u017f", u"s", 1},                         // long s
    // Ligatures and ß sort as their letters.
    {u"Stra\u00dfe", u"STRASSE", 0},
    {u"\u1e9e", u"ss", 0},
    {u"\ufb01le", u"FILE", 0},
    {u"\u00c6sop", u"aesop", 0},
    {u"\u0152uvre", u"OEUVRE", 0},
    {u"\u01c4", u"D\u017d", 0},
    {u"\u0133", u"IJ", 0},
    {u"\u03c2", u"\u03a3", 0},  // final sigma
    {u"\u0587", u"\u0535\u0552", 0},
    // Case pairs Windows' tables do not have.
    {u"\u13a0", u"\uab70", 1},              // Cherokee
    {u"\U00010400", u"\U00010428", -1, true},  // Deseret
    // Controls and invisible characters.
    {u"a\u0001b", u"ab", 1},
    {u"a\u0001b", u"ac", -1},
    {u"a\u001b[2J", u"a[2J", 1},
    {u"a\u0080b", u"ab", -1, true},
    {u"a\u0080b", u"a b", 1, true},
    {u"a\u200bb", u"ab", -1, true},
    {u"a\u00adb", u"ab", 0},  // soft hyphen
    {u"x\u202e", u"x", 0},    // right-to-left override
    {u"co-op", u"coop", 1},
    {u"co-op", u"cop", -1},
    {u"it's", u"its", 1},
    {u"a - b", u"a  b", 1},
    {u"a b", u"ab", -1},
};

TEST(LocaleCollator, AnswersAsCompareStringWDoes) {
    const LocaleCollator& collator = userLocaleCollator();
    for (const Case& c : kCases) {
        const std::string what = hex(c.left) + "against " + hex(c.right);
        const int forward = sign(collator.compare(c.left, c.right));
        const int backward = sign(collator.compare(c.right, c.left));
        if (c.orderOnlyOnWindows && !kWindows) {
            EXPECT_NE(forward, 0) << what;
        } else {
            EXPECT_EQ(forward, c.expected) << what;
        }
        EXPECT_EQ(backward, -forward) << what;
        // The sort keys say the same.
        const std::string left = collator.sortKey(c.left);
        const std::string right = collator.sortKey(c.right);
        EXPECT_EQ(sign(left.compare(right)), forward) << what;
    }
}

// Random short texts over characters the table shows to be special, with
// spellings that Windows takes as equal swapped in, so that equal texts come
// up often.
class RandomTexts {
public:
    explicit RandomTexts(unsigned aSeed) : fRandom(aSeed) {}

    std::u16string next() {
        std::u16string text;
        const std::size_t length = fRandom() % 7;
        for (std::size_t i = 0; i < length; ++i) {
            const auto& spellings = kSpellings[fRandom() % std::size(kSpellings)];
            text += spellings[fRandom() % spellings.size()];
        }
        return text;
    }

private:
    inline static const std::vector<std::u16string> kSpellings[] = {
        {u"a", u"A"},
        {u"s", u"S", u"\u017f"},
        {u"ss", u"SS", u"\u00df", u"\u1e9e"},
        {u"\u00e9", u"\u00c9", u"e\u0301", u"e"},
        {u"fi", u"\ufb01", u"FI"},
        {u"ae", u"\u00e6", u"\u00c6"},
        {u"2", u"\u00b2", u"\uff12"},
        {u"d", u"D", u"\uff44", u"\uff24"},
        {u"\u30ab", u"\uff76", u"\u304b"},
        {u"\u03c3", u"\u03a3", u"\u03c2"},
        {u"i", u"I", u"\u0130", u"\u0131"},
        {u"\u00b5", u"\u03bc", u"\u039c"},
        {u"\u0436", u"\u0416"},
        {u"-", u"'", u" ", u"|", u"."},
        {u"\u0001", u"\u001b", u"\u0080", u"\u200b", u"\u00ad", u"\u202e", u"\t"},
        {u"\U00010400", u"\U00010428"},
        {u"\xd800", u"\xdc00"},  // unpaired surrogates, as a window title may hold them
    };
    std::mt19937 fRandom;
};

TEST(LocaleCollator, SortKeysAreEqualAndOrderedExactlyAsCompareSays) {
    const LocaleCollator& collator = userLocaleCollator();
    RandomTexts random(20240612);
    std::vector<std::u16string> texts;
    for (int i = 0; i < 400; ++i) texts.push_back(random.next());
    std::vector<std::string> keys;
    for (const std::u16string& text : texts) keys.push_back(collator.sortKey(text));

    int equalPairs = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = i; j < texts.size(); ++j) {
            const int byCompare = sign(collator.compare(texts[i], texts[j]));
            const int byKey = sign(keys[i].compare(keys[j]));
            equalPairs += byCompare == 0 && i != j;
            ASSERT_EQ(byKey, byCompare) << hex(texts[i]) << "against " << hex(texts[j]);
        }
    }
    EXPECT_GE(equalPairs, 50) << "the texts must test equality too";

    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (const std::size_t bytes : {std::size_t{1}, std::size_t{4}, std::size_t{48}, std::size_t{1000}}) {
            EXPECT_EQ(collator.sortKeyPrefix(texts[i], bytes), keys[i].substr(0, bytes))
                << hex(texts[i]) << "cut to " << bytes;
        }
    }
}

}  // namespace
}  // namespace platform::locale_collator_test
