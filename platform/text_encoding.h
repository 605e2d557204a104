// UTF-8 <-> UTF-16 at the platform's edge. Written by hand because the
// standard library's converters are deprecated and ICU is not part of the
// Windows build; malformed input becomes U+FFFD instead of failing.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string toUtf8(std::u16string_view aText);
// The same into anOut, whose storage is used again: for hot loops.
void toUtf8(std::u16string_view aText, std::string& anOut);
std::u16string fromUtf8(std::string_view aText);

}  // namespace platform
