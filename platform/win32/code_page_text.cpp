#include "platform/win32/code_page_text.h"

#include <string>

#include "platform/win32/wide_text.h"

namespace platform::win32 {

bool inCodePage(std::u16string_view aText, UINT aCodePage) {
    if (aText.empty()) return true;
    const int length = static_cast<int>(aText.size());
    const bool utf = aCodePage == CP_UTF8 || (aCodePage == CP_ACP && GetACP() == CP_UTF8);
    // UTF-8 takes no flags and no default character, and fails on a lone surrogate.
    const DWORD flags = utf ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(aCodePage, flags, wideData(aText), length, nullptr, 0, nullptr,
                                         utf ? nullptr : &usedDefault);
    if (size <= 0 || usedDefault) return false;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(aCodePage, flags, wideData(aText), length, bytes.data(), size, nullptr, nullptr);
    // A code page may still map two characters to one byte sequence: only a round trip tells.
    const int back = MultiByteToWideChar(aCodePage, 0, bytes.data(), size, nullptr, 0);
    if (back != length) return false;
    std::wstring again(static_cast<std::size_t>(back), L'\0');
    MultiByteToWideChar(aCodePage, 0, bytes.data(), size, again.data(), back);
    return fromWide(again) == aText;
}

}  // namespace platform::win32
