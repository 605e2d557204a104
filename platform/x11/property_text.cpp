#include "platform/x11/property_text.h"

#include <optional>

#include "platform/desktop.h"
#include "platform/text_encoding.h"

namespace platform::x11 {
namespace {

std::u16string fromLatin1(std::string_view aBytes) {
    std::u16string text;
    text.reserve(aBytes.size());
    // By way of unsigned char, since a signed char would extend its sign: byte 0xE9 must become
    // 0x00E9, not 0xFFE9.
    for (const char byte : aBytes) text += static_cast<char16_t>(static_cast<unsigned char>(byte));
    return text;
}

// Zero bytes that end a text are terminators some clients write; one inside
// it is part of the title, and shown as the control it is.
std::string_view withoutTerminators(std::string_view aBytes) {
    while (!aBytes.empty() && aBytes.back() == '\0') aBytes.remove_suffix(1);
    return aBytes;
}

std::u16string cutToBuffer(std::u16string aText) {
    aText.resize(keptByRead(aText).size());
    return aText;
}

bool fitsLatin1(std::u16string_view aText) {
    for (const char16_t unit : aText) {
        if (unit > 0xFF) return false;
    }
    return true;
}

}  // namespace

std::u16string decodeWholePropertyText(std::string_view aBytes, PropertyEncoding anEncoding) {
    const std::string_view text = withoutTerminators(aBytes);
    return anEncoding == PropertyEncoding::Utf8 ? fromUtf8(text) : fromLatin1(text);
}

std::u16string decodeWholeCompoundText(std::string_view aBytes, XlibTextConverter& aConverter) {
    // Xlib converts no zero byte: each piece between them on its own.
    std::string utf8;
    std::string_view rest = withoutTerminators(aBytes);
    for (;;) {
        const std::size_t zero = rest.find('\0');
        const std::optional<std::string> piece = aConverter.compoundTextToUtf8(rest.substr(0, zero));
        // One piece that fails voids the whole text, including the pieces already converted.
        if (!piece) return {};
        utf8 += *piece;
        // The size is tested after a piece is added, so the text may pass the bound by part of
        // that last piece.
        if (zero == std::string_view::npos || utf8.size() >= 4 * kLongestWholeTitle) break;
        utf8 += '\0';
        rest.remove_prefix(zero + 1);
    }
    return fromUtf8(utf8);
}

std::u16string decodePropertyText(std::string_view aBytes, PropertyEncoding anEncoding) {
    return cutToBuffer(decodeWholePropertyText(aBytes, anEncoding));
}

std::u16string decodeCompoundText(std::string_view aBytes, XlibTextConverter& aConverter) {
    return cutToBuffer(decodeWholeCompoundText(aBytes, aConverter));
}

std::u16string classOfWmClass(std::string_view aBytes) {
    // "instance\0class\0": the class ends at its own zero byte.
    const std::size_t instanceEnd = aBytes.find('\0');
    if (instanceEnd == std::string_view::npos) return {};
    const std::string_view classPart = aBytes.substr(instanceEnd + 1);
    // Without a second zero byte, find gives npos and the class runs to the end of the bytes.
    return decodePropertyText(classPart.substr(0, classPart.find('\0')), PropertyEncoding::Latin1);
}

std::u16string instanceOfWmClass(std::string_view aBytes) {
    return decodePropertyText(aBytes.substr(0, aBytes.find('\0')), PropertyEncoding::Latin1);
}

PropertyRange wmClassRereadRange(std::size_t aTotalBytes) {
    // The start rounds down and the end rounds up to whole units, so the tail is never short:
    // 70001 bytes give start 4465 / 4 = 1116 and 17501 - 1116 = 16385 units.
    const std::size_t start = aTotalBytes > kMaxWmClassBytes ? (aTotalBytes - kMaxWmClassBytes) / 4 : 0;
    const std::size_t units = (aTotalBytes + 3) / 4 - start;
    return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(units)};
}

EncodedWmName encodeWmName(std::u16string_view aTitle, XlibTextConverter& aConverter) {
    if (fitsLatin1(aTitle)) {
        std::string latin1;
        latin1.reserve(aTitle.size());
        for (const char16_t unit : aTitle) latin1 += static_cast<char>(unit);
        return {EncodedWmName::Type::String, std::move(latin1)};
    }
    // Reached when some unit is above 0xFF. A zero byte among such text skips the converter and
    // leads to UTF8_STRING.
    std::string utf8 = toUtf8(aTitle);
    std::optional<std::string> compoundText =
        utf8.find('\0') == std::string::npos ? aConverter.utf8ToCompoundText(utf8) : std::nullopt;
    if (compoundText) return {EncodedWmName::Type::CompoundText, std::move(*compoundText)};
    return {EncodedWmName::Type::Utf8String, std::move(utf8)};
}

}  // namespace platform::x11
