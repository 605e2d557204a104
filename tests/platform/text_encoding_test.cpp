#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace platform::text_encoding_test {
namespace {

TEST(TextEncoding, RoundTripsEveryPlane) {
    const std::u16string text = u"plain \u00e9\u00df \u0416 \u20ac \U0001F600 end";
    EXPECT_EQ(toUtf8(text), "plain \xC3\xA9\xC3\x9F \xD0\x96 \xE2\x82\xAC \xF0\x9F\x98\x80 end");
    EXPECT_EQ(fromUtf8(toUtf8(text)), text);
}

TEST(TextEncoding, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        std::string_view utf8;
        std::u16string_view expected;
    };
    const Case cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xC3", u"\uFFFD"},                 // cut short at the end
        {"\xC3" "a", u"\uFFFDa"},            // cut short by an ASCII byte
        {"\xC0\xAF", u"\uFFFD"},             // overlong
        {"\xED\xA0\x80", u"\uFFFD"},         // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},     // beyond U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(fromUtf8(c.utf8), c.expected) << "case " << (&c - cases);
    EXPECT_EQ(toUtf8(u"x\xD800y\xDC00"), "x\xEF\xBF\xBDy\xEF\xBF\xBD");  // lone surrogates
}

}  // namespace
}  // namespace platform::text_encoding_test
