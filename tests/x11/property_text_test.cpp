// Window texts decoded and encoded as X's encodings want, COMPOUND_TEXT
// through Xlib on a private Xvfb.
#include "platform/x11/property_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>

#include "tests/x11/x11_session.h"

namespace platform::x11::property_text_test {
namespace {

using quelvane::x11test::XvfbServer;

// Each converter is the server's only client, and an X server resets itself
// when its last client leaves, refusing connections meanwhile: not this one.
XvfbServer& server() {
    static XvfbServer instance({"-noreset"});
    return instance;
}

TEST(PropertyText, DecodesStringAndUtf8String) {
    struct Case {
        std::string_view bytes;
        PropertyEncoding encoding;
        std::u16string_view expected;
    };
    const Case cases[] = {
        {"Caf\xE9", PropertyEncoding::Latin1, u"Caf\u00e9"},
        {"Caf\xC3\xA9 \xE4\xB8\x96", PropertyEncoding::Utf8, u"Caf\u00e9 \u4e16"},
        // A zero byte inside is part of the title; those at the end terminate it.
        {std::string_view("kept\0whole", 10), PropertyEncoding::Latin1, std::u16string_view(u"kept\0whole", 10)},
        {std::string_view("Caf\xC3\xA9\0", 6), PropertyEncoding::Utf8, u"Caf\u00e9"},
        {"", PropertyEncoding::Utf8, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodePropertyText(c.bytes, c.encoding), c.expected) << "case " << (&c - cases);
    }
}

TEST(PropertyText, KeepsAtMost255Units) {
    const std::string title(400, 'x');
    EXPECT_EQ(decodePropertyText(title, PropertyEncoding::Utf8), std::u16string(255, u'x'));
    XlibTextConverter converter(server().display());
    EXPECT_EQ(decodeCompoundText(title, converter), std::u16string(255, u'x'));
}

TEST(PropertyText, NeverCutsACharacterInTwo) {
    // U+1F600 is two UTF-16 units: at units 254 and 255 it is left out whole.
    const std::string title = std::string(254, 'x') + "\xF0\x9F\x98\x80" + "tail";
    EXPECT_EQ(decodePropertyText(title, PropertyEncoding::Utf8), std::u16string(254, u'x'));
    const std::string fits = std::string(253, 'x') + "\xF0\x9F\x98\x80" + "tail";
    EXPECT_EQ(decodePropertyText(fits, PropertyEncoding::Utf8), std::u16string(253, u'x') + u"\U0001F600");
}

TEST(PropertyText, DecodesCompoundTextAsXlibDoes) {
    struct Case {
        std::string_view bytes;
        std::u16string_view expected;
    };
    const Case cases[] = {
        // xterm's title "Терминал ü": ISO 8859-5, then back to Latin-1 on the right half.
        {"\x1b-L\xC2\xD5\xE0\xDC\xD8\xDD\xD0\xDB \x1b-A\xFC", u"\u0422\u0435\u0440\u043c\u0438\u043d\u0430\u043b \u00fc"},
        {"Caf\xE9", u"Caf\u00e9"},                                      // Latin-1 needs no escape
        {"\x1b$(B\x46\x7C\x4B\x5C\x38\x6C\x1b(B!", u"\u65e5\u672c\u8a9e!"},  // JIS X 0208
        {"\x1b$(A\x56\x50\x4E\x44\x1b(B", u"\u4e2d\u6587"},                 // GB 2312
        {"\x1b%G\xE2\x9C\x93\x1b%@ ok", u"\u2713 ok"},                      // a UTF-8 segment
        {std::string_view("first\0second\0", 13), std::u16string_view(u"first\0second", 12)},
        {"", u""},
    };
    XlibTextConverter converter(server().display());
    for (const Case& c : cases) {
        EXPECT_EQ(decodeCompoundText(c.bytes, converter), c.expected) << "case " << (&c - cases);
    }
}

TEST(PropertyText, TakesTheClassPartOfWmClass) {
    EXPECT_EQ(classOfWmClass(std::string_view("xterm\0XTerm\0", 12)), u"XTerm");
    EXPECT_EQ(classOfWmClass(std::string_view("...end-of-a-long-instance\0Tail\0", 31)), u"Tail");
    EXPECT_EQ(classOfWmClass(std::string_view("only-instance", 13)), u"");
    EXPECT_EQ(classOfWmClass(""), u"");
}

TEST(PropertyText, ReadsWmClassAgainWholeOrItsEnd) {
    struct Case {
        std::size_t totalBytes;
        PropertyRange expected;
    };
    const Case cases[] = {
        {5000, {0, 1250}},
        {5003, {0, 1251}},
        {kMaxWmClassBytes, {0, kMaxWmClassBytes / 4}},
        {kMaxWmClassBytes + 1, {0, kMaxWmClassBytes / 4 + 1}},
        {200'000, {(200'000 - kMaxWmClassBytes) / 4, 50'000 - (200'000 - kMaxWmClassBytes) / 4}},
    };
    for (const Case& c : cases) {
        const PropertyRange range = wmClassRereadRange(c.totalBytes);
        EXPECT_EQ(range.offset, c.expected.offset) << c.totalBytes;
        EXPECT_EQ(range.length, c.expected.length) << c.totalBytes;
        // It ends at the property's end and holds at least the cap's worth of it.
        EXPECT_GE((range.offset + range.length) * 4, c.totalBytes);
        EXPECT_GE(range.length * 4, std::min(c.totalBytes, kMaxWmClassBytes));
        EXPECT_LE(range.length * 4, kMaxWmClassBytes + 4);
    }
}

TEST(PropertyText, WritesWmNameAsStringElseCompoundText) {
    XlibTextConverter converter(server().display());
    struct Case {
        std::u16string_view title;
        EncodedWmName::Type type;
        std::string_view bytes;  // empty: only the type and the way back are checked
    };
    const Case cases[] = {
        {u"Caf\u00e9 \u00fc", EncodedWmName::Type::String, "Caf\xE9 \xFC"},
        {u"tab\tand\x01", EncodedWmName::Type::String, "tab\tand\x01"},
        {u"\u0422\u0435\u0440\u043c\u0438\u043d\u0430\u043b \u00fc", EncodedWmName::Type::CompoundText,
         "\x1b-L\xC2\xD5\xE0\xDC\xD8\xDD\xD0\xDB \x1b-A\xFC"},
        // Beyond Xlib's legacy character sets; kept whole only in a UTF-8 locale.
        {u"Ti\u1ebfng Vi\u1ec7t", EncodedWmName::Type::CompoundText, ""},
        {u"\u2713 \U0001F600", EncodedWmName::Type::CompoundText, ""},
    };
    const std::string localeBefore = std::setlocale(LC_CTYPE, nullptr);
    for (const Case& c : cases) {
        const EncodedWmName encoded = encodeWmName(c.title, converter);
        EXPECT_EQ(encoded.type, c.type) << "case " << (&c - cases);
        if (!c.bytes.empty()) {
            EXPECT_EQ(encoded.bytes, c.bytes) << "case " << (&c - cases);
        }
        if (encoded.type == EncodedWmName::Type::CompoundText) {
            EXPECT_EQ(decodeCompoundText(encoded.bytes, converter), c.title) << "case " << (&c - cases);
        }
    }
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), localeBefore);  // the caller's locale is left as it was
}

TEST(PropertyText, WithoutXlibsDisplayNothingIsMadeUp) {
    XlibTextConverter nowhere(":4244");
    EXPECT_EQ(decodeCompoundText("\x1b-L\xC2\xD5", nowhere), u"");
    const EncodedWmName encoded = encodeWmName(u"\u0422\u0435", nowhere);
    EXPECT_EQ(encoded.type, EncodedWmName::Type::Utf8String);
    EXPECT_EQ(encoded.bytes, "\xD0\xA2\xD0\xB5");
}

TEST(PropertyText, ALostDisplayEndsNeitherConversionNorTheProcess) {
    {
        XvfbServer doomed;
        XlibTextConverter converter(doomed.display());
        EXPECT_EQ(encodeWmName(u"\u0422\u0435", converter).type, EncodedWmName::Type::CompoundText);
        doomed.stop();
        // Decoding asks the lost server for UTF8_STRING, the first time: Xlib's
        // own handlers would end the process there, and again on closing.
        EXPECT_EQ(decodeCompoundText("\x1b-L\xC2\xD5", converter), u"\u0422\u0435");
    }
    SUCCEED() << "still running after the display was closed";
}

}  // namespace
}  // namespace platform::x11::property_text_test
