#include "platform/x11/property_text.h"

#include "platform/desktop.h"
#include "platform/text_encoding.h"

namespace platform::x11 {
namespace {

std::u16string fromLatin1(std::string_view aBytes) {
    std::u16string text;
    text.reserve(aBytes.size());
    for (const char byte : aBytes) text += static_cast<char16_t>(static_cast<unsigned char>(byte));
    return text;
}

// COMPOUND_TEXT is Latin-1 with ISO 2022 escape sequences that switch to other
// character sets. Nothing on a modern desktop writes it beyond Latin-1, so the
// escapes are dropped and the rest read as Latin-1, rather than carrying a
// full ISO 2022 decoder.
std::u16string fromCompoundText(std::string_view aBytes) {
    std::string latin1;
    latin1.reserve(aBytes.size());
    for (std::size_t i = 0; i < aBytes.size(); ++i) {
        if (aBytes[i] != '\x1b') {
            latin1 += aBytes[i];
            continue;
        }
        ++i;  // skip intermediate bytes, then the final byte
        while (i < aBytes.size() && aBytes[i] >= 0x20 && aBytes[i] <= 0x2F) ++i;
    }
    return fromLatin1(latin1);
}

}  // namespace

std::u16string decodePropertyText(std::string_view aBytes, PropertyEncoding anEncoding) {
    const std::string_view text = aBytes.substr(0, aBytes.find('\0'));
    std::u16string decoded;
    switch (anEncoding) {
        case PropertyEncoding::Latin1: decoded = fromLatin1(text); break;
        case PropertyEncoding::Utf8: decoded = fromUtf8(text); break;
        case PropertyEncoding::CompoundText: decoded = fromCompoundText(text); break;
    }
    if (decoded.size() >= kWindowTextBuffer) decoded.resize(kWindowTextBuffer - 1);
    return decoded;
}

std::u16string classOfWmClass(std::string_view aBytes) {
    const std::size_t instanceEnd = aBytes.find('\0');
    if (instanceEnd == std::string_view::npos) return {};
    return decodePropertyText(aBytes.substr(instanceEnd + 1), PropertyEncoding::Latin1);
}

bool fitsLatin1(std::u16string_view aText) {
    for (const char16_t unit : aText) {
        if (unit > 0xFF) return false;
    }
    return true;
}

std::string toLatin1(std::u16string_view aText) {
    std::string bytes;
    bytes.reserve(aText.size());
    for (const char16_t unit : aText) bytes += static_cast<char>(unit <= 0xFF ? unit : u'?');
    return bytes;
}

}  // namespace platform::x11
