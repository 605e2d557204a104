#include <windows.h>

#include "platform/rule_file_text.h"
#include "platform/win32/code_page_text.h"
#include "platform/win32/last_error.h"
#include "platform/win32/wide_text.h"

namespace platform {

bool carriedByRuleFile(std::u16string_view aCharacter) { return win32::inCodePage(aCharacter, CP_ACP); }

// The profile service reads a file without a mark in the ANSI code page.
std::u16string decodeUnmarkedRuleFileText(std::string_view someBytes) {
    if (someBytes.empty()) return {};
    const int length = static_cast<int>(someBytes.size());
    const int size = MultiByteToWideChar(CP_ACP, 0, someBytes.data(), length, nullptr, 0);
    if (size <= 0) win32::throwLastError("MultiByteToWideChar");
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, someBytes.data(), length, text.data(), size);
    return win32::fromWide(text);
}

std::string encodeUnmarkedRuleFileText(std::u16string_view aText) {
    if (aText.empty()) return {};
    const int length = static_cast<int>(aText.size());
    const int size = WideCharToMultiByte(CP_ACP, 0, win32::wideData(aText), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) win32::throwLastError("WideCharToMultiByte");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, win32::wideData(aText), length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

}  // namespace platform
