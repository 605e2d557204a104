#include "platform/rule_file_text.h"

#include "platform/text_encoding.h"

namespace platform {
namespace {

std::u16string utf16From(std::string_view someBytes, bool aBigEndian) {
    std::u16string text;
    text.reserve(someBytes.size() / 2 + 1);
    for (std::size_t i = 0; i + 1 < someBytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(someBytes[i]);
        const auto second = static_cast<unsigned char>(someBytes[i + 1]);
        text += static_cast<char16_t>(aBigEndian ? (first << 8) | second : (second << 8) | first);
    }
    // An odd byte at the end is half a unit.
    if (someBytes.size() % 2 != 0) text += u'\uFFFD';
    return text;
}

std::string utf16Bytes(std::u16string_view aText, bool aBigEndian) {
    std::string bytes;
    bytes.reserve(aText.size() * 2);
    for (const char16_t unit : aText) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += aBigEndian ? high : low;
        bytes += aBigEndian ? low : high;
    }
    return bytes;
}

// A code point, not a lone surrogate.
bool isWholeCodePoint(std::u16string_view aCharacter) {
    if (aCharacter.size() != 1) return aCharacter.size() == 2;
    return aCharacter[0] < 0xD800 || aCharacter[0] > 0xDFFF;
}

}  // namespace

RuleFileEncoding ruleFileEncodingOf(std::string_view someBytes) {
    if (someBytes.starts_with("\xEF\xBB\xBF")) return RuleFileEncoding::utf8;
    if (someBytes.starts_with("\xFF\xFE")) return RuleFileEncoding::utf16le;
    if (someBytes.starts_with("\xFE\xFF")) return RuleFileEncoding::utf16be;
    return RuleFileEncoding::unmarked;
}

std::size_t byteOrderMarkSize(RuleFileEncoding anEncoding) {
    switch (anEncoding) {
        case RuleFileEncoding::unmarked: return 0;
        case RuleFileEncoding::utf8: return 3;
        case RuleFileEncoding::utf16le:
        case RuleFileEncoding::utf16be: return 2;
    }
    return 0;
}

std::size_t codeUnitSize(RuleFileEncoding anEncoding) {
    return anEncoding == RuleFileEncoding::utf16le || anEncoding == RuleFileEncoding::utf16be ? 2 : 1;
}

std::u16string decodeRuleFileText(std::string_view someBytes, RuleFileEncoding anEncoding) {
    switch (anEncoding) {
        case RuleFileEncoding::unmarked: return decodeUnmarkedRuleFileText(someBytes);
        case RuleFileEncoding::utf8: return fromUtf8(someBytes);
        case RuleFileEncoding::utf16le: return utf16From(someBytes, false);
        case RuleFileEncoding::utf16be: return utf16From(someBytes, true);
    }
    return {};
}

std::string encodeRuleFileText(std::u16string_view aText, RuleFileEncoding anEncoding) {
    switch (anEncoding) {
        case RuleFileEncoding::unmarked: return encodeUnmarkedRuleFileText(aText);
        case RuleFileEncoding::utf8: return toUtf8(aText);
        case RuleFileEncoding::utf16le: return utf16Bytes(aText, false);
        case RuleFileEncoding::utf16be: return utf16Bytes(aText, true);
    }
    return {};
}

bool carriedInEncoding(std::u16string_view aCharacter, RuleFileEncoding anEncoding) {
    // Unicode carries every code point; the unmarked file what its code page has.
    if (anEncoding == RuleFileEncoding::unmarked) return carriedByRuleFile(aCharacter);
    return isWholeCodePoint(aCharacter);
}

}  // namespace platform
