#include "platform/win32/rule_file_appender.h"

#include <windows.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "platform/append_file.h"
#include "platform/text_encoding.h"
#include "platform/win32/code_page_text.h"
#include "platform/win32/last_error.h"
#include "platform/win32/wide_text.h"

namespace platform::win32 {
namespace {

std::string inAnsi(std::u16string_view aText) {
    if (aText.empty()) return {};
    const int length = static_cast<int>(aText.size());
    const int size = WideCharToMultiByte(CP_ACP, 0, wideData(aText), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) throwLastError("WideCharToMultiByte");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wideData(aText), length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::string inUtf16(std::u16string_view aText, bool aBigEndian) {
    std::string bytes;
    bytes.reserve(aText.size() * 2);
    for (const char16_t unit : aText) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += aBigEndian ? high : low;
        bytes += aBigEndian ? low : high;
    }
    return bytes;
}

}  // namespace

RuleFileAppender::RuleFileAppender(std::filesystem::path aRuleFile) : fRuleFile(std::move(aRuleFile)) {
    std::error_code absent;
    if (!std::filesystem::exists(fRuleFile, absent)) return;
    std::ifstream file(fRuleFile, std::ios::binary);
    if (!file) throw std::system_error(errno, std::generic_category(), "cannot read " + fRuleFile.string());
    char mark[3] = {};
    file.read(mark, sizeof(mark));
    const std::string_view start(mark, static_cast<std::size_t>(file.gcount()));
    if (start.starts_with("\xEF\xBB\xBF")) {
        fEncoding = Encoding::utf8;
    } else if (start.starts_with("\xFF\xFE")) {
        fEncoding = Encoding::utf16le;
    } else if (start.starts_with("\xFE\xFF")) {
        fEncoding = Encoding::utf16be;
    }
}

bool RuleFileAppender::carries(std::u16string_view aCharacter) const {
    // Unicode carries every code point; a lone surrogate is none.
    if (fEncoding != Encoding::ansi) return inCodePage(aCharacter, CP_UTF8);
    return inCodePage(aCharacter, CP_ACP);
}

void RuleFileAppender::append(const std::vector<std::u16string>& someLines) const {
    std::u16string text;
    for (const std::u16string& line : someLines) text += line + u"\r\n";
    std::string bytes;
    switch (fEncoding) {
        case Encoding::ansi: bytes = inAnsi(text); break;
        case Encoding::utf8: bytes = toUtf8(text); break;
        case Encoding::utf16le: bytes = inUtf16(text, false); break;
        case Encoding::utf16be: bytes = inUtf16(text, true); break;
    }
    AppendFile(fRuleFile).append(bytes);
}

}  // namespace platform::win32
