#include "platform/text_encoding.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char16_t aUnit) { return aUnit >= 0xD800 && aUnit <= 0xDBFF; }
bool isLowSurrogate(char16_t aUnit) { return aUnit >= 0xDC00 && aUnit <= 0xDFFF; }

void appendUtf8(std::string& anOut, char32_t aCodePoint) {
    if (aCodePoint < 0x80) {
        anOut += static_cast<char>(aCodePoint);
    } else if (aCodePoint < 0x800) {
        anOut += static_cast<char>(0xC0 | (aCodePoint >> 6));
        anOut += static_cast<char>(0x80 | (aCodePoint & 0x3F));
    } else if (aCodePoint < 0x10000) {
        anOut += static_cast<char>(0xE0 | (aCodePoint >> 12));
        anOut += static_cast<char>(0x80 | ((aCodePoint >> 6) & 0x3F));
        anOut += static_cast<char>(0x80 | (aCodePoint & 0x3F));
    } else {
        anOut += static_cast<char>(0xF0 | (aCodePoint >> 18));
        anOut += static_cast<char>(0x80 | ((aCodePoint >> 12) & 0x3F));
        anOut += static_cast<char>(0x80 | ((aCodePoint >> 6) & 0x3F));
        anOut += static_cast<char>(0x80 | (aCodePoint & 0x3F));
    }
}

void appendUtf16(std::u16string& anOut, char32_t aCodePoint) {
    if (aCodePoint < 0x10000) {
        anOut += static_cast<char16_t>(aCodePoint);
    } else {
        aCodePoint -= 0x10000;
        anOut += static_cast<char16_t>(0xD800 + (aCodePoint >> 10));
        anOut += static_cast<char16_t>(0xDC00 + (aCodePoint & 0x3FF));
    }
}

}  // namespace

std::string toUtf8(std::u16string_view aText) {
    std::string out;
    toUtf8(aText, out);
    return out;
}

void toUtf8(std::u16string_view aText, std::string& anOut) {
    std::string& out = anOut;
    out.clear();
    out.reserve(aText.size());
    for (std::size_t i = 0; i < aText.size(); ++i) {
        const char16_t unit = aText[i];
        if (isHighSurrogate(unit) && i + 1 < aText.size() && isLowSurrogate(aText[i + 1])) {
            const char32_t cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(aText[i + 1]) - 0xDC00);
            appendUtf8(out, cp);
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
}

std::u16string fromUtf8(std::string_view aText) {
    std::u16string out;
    out.reserve(aText.size());
    std::size_t i = 0;
    while (i < aText.size()) {
        const auto lead = static_cast<unsigned char>(aText[i]);
        std::size_t length = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (lead < 0x80) { length = 1; cp = lead; }
        else if ((lead & 0xE0) == 0xC0) { length = 2; cp = lead & 0x1F; minimum = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { length = 3; cp = lead & 0x0F; minimum = 0x800; }
        else if ((lead & 0xF8) == 0xF0) { length = 4; cp = lead & 0x07; minimum = 0x10000; }
        else { out += static_cast<char16_t>(kReplacement); ++i; continue; }

        std::size_t taken = 1;
        while (taken < length && i + taken < aText.size() &&
               (static_cast<unsigned char>(aText[i + taken]) & 0xC0) == 0x80) {
            cp = (cp << 6) | (static_cast<unsigned char>(aText[i + taken]) & 0x3F);
            ++taken;
        }
        if (taken < length || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += static_cast<char16_t>(kReplacement);
        } else {
            appendUtf16(out, cp);
        }
        i += taken;
    }
    return out;
}

}  // namespace platform
