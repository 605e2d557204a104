#include "window_catalogue/ascii_text.h"

#include <gtest/gtest.h>

namespace unitWindowFinder::ascii_text_test {
namespace {

TEST(AsciiText, UpperCasingFoldsOnlyAsciiLetters) {
    EXPECT_EQ(asciiUpperCase(u"/list"), u"/LIST");
    EXPECT_EQ(asciiUpperCase(u"azAZ09_|{}`"), u"AZAZ09_|{}`");
    EXPECT_EQ(asciiUpperCase(u"\u00e9t\u00e9 \u00df \u0430"), u"\u00e9T\u00e9 \u00df \u0430");
    EXPECT_EQ(asciiUpperCase(u""), u"");
}

TEST(AsciiText, CaseInsensitiveEqualityIsWholeStringAndAsciiOnly) {
    struct Case {
        std::u16string_view left, right;
        bool same;
    };
    const Case cases[] = {
        {u"notepad.exe", u"NOTEPAD.EXE", true},
        {u"", u"", true},
        {u"Notepad", u"Untitled - Notepad", false},
        {u"abc", u"abcd", false},
        {u"\u00c9t\u00e9", u"\u00e9t\u00e9", false},  // accented letters are not folded
        {u"[", u"{", false},                          // nor are the neighbours of the letters
        {u"@", u"`", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sameTextAscii(c.left, c.right), c.same) << "case " << (&c - cases);
    }
}

}  // namespace
}  // namespace unitWindowFinder::ascii_text_test
