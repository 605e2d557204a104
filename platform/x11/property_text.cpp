#include "platform/x11/property_text.h"

#include <optional>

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

// A property may hold a list of strings; the title is the first.
std::string_view firstString(std::string_view aBytes) { return aBytes.substr(0, aBytes.find('\0')); }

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

std::u16string decodePropertyText(std::string_view aBytes, PropertyEncoding anEncoding) {
    const std::string_view text = firstString(aBytes);
    return cutToBuffer(anEncoding == PropertyEncoding::Utf8 ? fromUtf8(text) : fromLatin1(text));
}

std::u16string decodeCompoundText(std::string_view aBytes, XlibTextConverter& aConverter) {
    const std::optional<std::string> utf8 = aConverter.compoundTextToUtf8(firstString(aBytes));
    return utf8 ? cutToBuffer(fromUtf8(*utf8)) : std::u16string();
}

std::u16string classOfWmClass(std::string_view aBytes) {
    const std::size_t instanceEnd = aBytes.find('\0');
    if (instanceEnd == std::string_view::npos) return {};
    return decodePropertyText(aBytes.substr(instanceEnd + 1), PropertyEncoding::Latin1);
}

PropertyRange wmClassRereadRange(std::size_t aTotalBytes) {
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
    std::string utf8 = toUtf8(aTitle);
    std::optional<std::string> compoundText = aConverter.utf8ToCompoundText(std::string(firstString(utf8)));
    if (compoundText) return {EncodedWmName::Type::CompoundText, std::move(*compoundText)};
    return {EncodedWmName::Type::Utf8String, std::move(utf8)};
}

}  // namespace platform::x11
