// The portable INI reader where it goes beyond the profile service: text
// without a byte-order mark is UTF-8 here (Windows reads it in the ANSI code
// page), and malformed text is read, not refused.
#include "platform/portable/ini_document.h"

#include <gtest/gtest.h>

namespace platform::portable::ini_document_test {
namespace {

TEST(IniDocument, TextWithoutByteOrderMarkIsUtf8) {
    const IniDocument document(decodeIniText("[Caf\xC3\xA9]\ntitle=\xE2\x82\xAC\xFF\n"));
    EXPECT_EQ(document.sectionNames(), std::vector<std::u16string>{u"Caf\u00e9"});
    EXPECT_EQ(document.value(u"CAF\u00e9", u"TITLE"), u"\u20ac\uFFFD");
}

TEST(IniDocument, AnOddLastByteOfUtf16IsAUnitOfItsOwn) {
    EXPECT_EQ(decodeIniText(std::string("\xFF\xFE" "A\0B", 5)), u"AB");
    EXPECT_EQ(decodeIniText(std::string("\xFE\xFF\0A\xE9", 5)), u"A\u00e9");
}

TEST(IniDocument, EveryOneOfManySectionsIsFound) {
    std::u16string text;
    for (int i = 0; i < 50000; ++i) {
        const std::string number = std::to_string(i);
        text += u"[S" + std::u16string(number.begin(), number.end()) + u"]\nk=" +
                std::u16string(number.begin(), number.end()) + u"\n";
    }
    const IniDocument document(text);
    ASSERT_EQ(document.sectionNames().size(), 50000u);
    for (int i = 0; i < 50000; i += 997) {
        const std::string number = std::to_string(i);
        EXPECT_EQ(document.value(u"s" + std::u16string(number.begin(), number.end()), u"K"),
                  std::u16string(number.begin(), number.end()));
    }
}

}  // namespace
}  // namespace platform::portable::ini_document_test
