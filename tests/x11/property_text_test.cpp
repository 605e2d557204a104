#include "platform/x11/property_text.h"

#include <gtest/gtest.h>

namespace platform::x11 {
namespace {

TEST(PropertyText, DecodesEachEncodingOfTitles) {
    struct Case {
        std::string_view bytes;
        PropertyEncoding encoding;
        std::u16string_view expected;
    };
    const Case cases[] = {
        {"Caf\xE9", PropertyEncoding::Latin1, u"Caf\u00e9"},
        {"Caf\xC3\xA9 \xE4\xB8\x96", PropertyEncoding::Utf8, u"Caf\u00e9 \u4e16"},
        {"a\x1b-Ab\xE9\x1b$(Bc", PropertyEncoding::CompoundText, u"ab\u00e9c"},
        {std::string_view("cut\0here", 8), PropertyEncoding::Latin1, u"cut"},
        {"", PropertyEncoding::Utf8, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodePropertyText(c.bytes, c.encoding), c.expected) << "case " << (&c - cases);
    }
}

TEST(PropertyText, KeepsAtMost255Units) {
    const std::string title(400, 'x');
    EXPECT_EQ(decodePropertyText(title, PropertyEncoding::Utf8), std::u16string(255, u'x'));
}

TEST(PropertyText, TakesTheClassPartOfWmClass) {
    EXPECT_EQ(classOfWmClass(std::string_view("xterm\0XTerm\0", 12)), u"XTerm");
    EXPECT_EQ(classOfWmClass(std::string_view("only-instance", 13)), u"");
    EXPECT_EQ(classOfWmClass(""), u"");
}

TEST(PropertyText, WritesLatin1OnlyWhereItFits) {
    EXPECT_TRUE(fitsLatin1(u"\u00c9t\u00e9"));
    EXPECT_FALSE(fitsLatin1(u"\u2713"));
    EXPECT_EQ(toLatin1(u"\u00c9t\u00e9"), "\xC9t\xE9");
}

}  // namespace
}  // namespace platform::x11
