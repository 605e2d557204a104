// Whether a code page has a character, as WideCharToMultiByte converts it.
#pragma once

#include <windows.h>

#include <string_view>

namespace platform::win32 {

// Whether aText converts to aCodePage and back unchanged: no character left
// out for the default one, none replaced by a look-alike ("best fit").
bool inCodePage(std::u16string_view aText, UINT aCodePage);

}  // namespace platform::win32
