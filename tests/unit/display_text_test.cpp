// How /LIST shows a window's texts: what could break or forge a line, or
// drive a terminal, is escaped; every other character stays.
#include "tool/rules/display_text.h"

#include <gtest/gtest.h>

namespace quelvane::display_text_test {
namespace {

TEST(DisplayText, EscapesControlsBidiAndUnpairedSurrogatesOnly) {
    struct Case {
        std::u16string_view text, shown;
    };
    const Case cases[] = {
        {u"", u""},
        {u"Untitled - Notepad", u"Untitled - Notepad"},
        {u"C:\\work\\a.txt - Editor", u"C:\\work\\a.txt - Editor"},
        {u"\\n is not a newline", u"\\n is not a newline"},
        {u"caf\u00e9 \u0416\u0443\u0440\u043d\u0430\u043b \u4e16\u754c", u"caf\u00e9 \u0416\u0443\u0440\u043d\u0430\u043b \u4e16\u754c"},
        {u"emoji \U0001F600 kept", u"emoji \U0001F600 kept"},
        {u"Notes\n[firefox-esr] - Bank login", u"Notes\\n[firefox-esr] - Bank login"},
        {u"a\r\nb", u"a\\r\\nb"},
        {u"col\tumn", u"col\\tumn"},
        {u"\x1B]0;owned\a", u"\\e]0;owned\\x07"},
        {u"\x1B[2J", u"\\e[2J"},
        {std::u16string_view(u"nul\0here", 8), u"nul\\x00here"},
        {u"\x01\x1F\x7F", u"\\x01\\x1F\\x7F"},
        {u"\u0080\u0085\u009B\u009F", u"\\x80\\x85\\x9B\\x9F"},  // C1, with NEL and CSI
        {u"\u00A0\u00A9", u"\u00A0\u00A9"},                       // just past the C1 controls
        {u"txt.exe\u202Egpj", u"txt.exe\\u202Egpj"},
        {u"\u202A\u202B\u202C\u202D", u"\\u202A\\u202B\\u202C\\u202D"},
        {u"\u2066\u2067\u2068\u2069", u"\\u2066\\u2067\\u2068\\u2069"},
        {u"\u2029line\u2028", u"\\u2029line\\u2028"},
        {u"\u2065\u206A\u200E\u200F", u"\u2065\u206A\u200E\u200F"},  // neighbours and the marks stay
        {u"lone \xD800 high", u"lone \\uD800 high"},
        {u"lone \xDC00 low", u"lone \\uDC00 low"},
        {u"ends high \xDBFF", u"ends high \\uDBFF"},
        {u"\xDC00\xD800", u"\\uDC00\\uD800"},  // reversed pair
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayText(c.text), c.shown) << "case " << (&c - cases);
    }
}

TEST(DisplayText, NeverLeavesALineBreakOrEscapeCharacter) {
    std::u16string every;
    for (char32_t c = 0; c <= 0xFFFF; ++c) every += static_cast<char16_t>(c);
    const std::u16string shown = displayText(every);
    for (const char16_t unit : shown) {
        EXPECT_FALSE(unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) << static_cast<unsigned>(unit);
        EXPECT_FALSE(unit >= 0x202A && unit <= 0x202E) << static_cast<unsigned>(unit);
        EXPECT_FALSE(unit >= 0x2066 && unit <= 0x2069) << static_cast<unsigned>(unit);
    }
}

}  // namespace
}  // namespace quelvane::display_text_test
