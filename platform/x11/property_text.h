// Text properties of X windows as the catalogue wants them: UTF-16, at most
// 255 units, whatever the property's encoding.
#pragma once

#include <string>
#include <string_view>

namespace platform::x11 {

enum class PropertyEncoding { Latin1, Utf8, CompoundText };

// Decodes aBytes and cuts the result to what the window-text buffer holds.
std::u16string decodePropertyText(std::string_view aBytes, PropertyEncoding anEncoding);

// The class part of WM_CLASS ("instance\0class\0"), decoded like STRING.
std::u16string classOfWmClass(std::string_view aBytes);

// aText as Latin-1 when every character fits, for STRING properties.
bool fitsLatin1(std::u16string_view aText);
std::string toLatin1(std::u16string_view aText);

}  // namespace platform::x11
