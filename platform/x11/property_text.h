// Text properties of X windows as the catalogue wants them: UTF-16, at most
// 255 units, whatever the property's encoding; and WM_NAME as the ICCCM
// wants it written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/x11/xlib_text.h"

namespace platform::x11 {

enum class PropertyEncoding { Latin1, Utf8 };

// Decodes aBytes and cuts the result to what the window-text buffer holds. A
// zero byte inside the text is kept; those that end it are terminators.
std::u16string decodePropertyText(std::string_view aBytes, PropertyEncoding anEncoding);

// The same for COMPOUND_TEXT, which Xlib decodes; empty when it cannot.
std::u16string decodeCompoundText(std::string_view aBytes, XlibTextConverter& aConverter);

// Both without the cut, for a title wanted whole.
std::u16string decodeWholePropertyText(std::string_view aBytes, PropertyEncoding anEncoding);
std::u16string decodeWholeCompoundText(std::string_view aBytes, XlibTextConverter& aConverter);

// The class part of WM_CLASS ("instance\0class\0"), decoded like STRING. The
// bytes may begin anywhere in the instance part, when only the end was read.
std::u16string classOfWmClass(std::string_view aBytes);
// The instance part of WM_CLASS ("instance\0class\0"): all of aBytes up to
// the first zero byte, Latin-1, as much as the text buffer holds.
std::u16string instanceOfWmClass(std::string_view aBytes);

// Where to read WM_CLASS again when the first read was cut short, in the
// 32-bit units GetProperty counts: the whole property when it is at most
// kMaxWmClassBytes long, else its last kMaxWmClassBytes, where the class part
// lies (a hostile window's huge property is never held whole).
inline constexpr std::size_t kMaxWmClassBytes = 64 * 1024;
struct PropertyRange {
    std::uint32_t offset;
    std::uint32_t length;
};
PropertyRange wmClassRereadRange(std::size_t aTotalBytes);

// WM_NAME as Xlib's standard ICCCM style writes it: STRING (Latin-1) when
// every character fits, else COMPOUND_TEXT. UTF8_STRING only when Xlib cannot
// convert, so that the title is still written.
struct EncodedWmName {
    enum class Type { String, CompoundText, Utf8String };
    Type type;
    std::string bytes;
};
EncodedWmName encodeWmName(std::u16string_view aTitle, XlibTextConverter& aConverter);

}  // namespace platform::x11
