// wchar_t is UTF-16 on Windows: the tool's texts pass to and from the API
// without conversion.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline const wchar_t* wideData(std::u16string_view aText) { return reinterpret_cast<const wchar_t*>(aText.data()); }
inline std::u16string fromWide(const wchar_t* aText, std::size_t aLength) {
    return std::u16string(reinterpret_cast<const char16_t*>(aText), aLength);
}
inline std::u16string fromWide(std::wstring_view aText) { return fromWide(aText.data(), aText.size()); }
inline std::wstring toWide(std::u16string_view aText) { return std::wstring(wideData(aText), aText.size()); }

}  // namespace platform::win32
