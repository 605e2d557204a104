// Arguments are bytes on POSIX, most often UTF-8. A file name need not be: a
// byte that is not part of UTF-8 is kept as a lone low surrogate (U+DC80 to
// U+DCFF), which no UTF-8 text can give, so that the path it names is
// turned back into the very bytes it was given as.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/command_line.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// The length of the well-formed UTF-8 sequence at aText's start (no overlong
// form, no surrogate, nothing beyond U+10FFFF), or 0.
std::size_t sequenceLength(std::string_view aText) {
    const auto lead = static_cast<unsigned char>(aText.front());
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (aText.size() < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(aText[k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

std::u16string argumentText(std::string_view anArgument) {
    std::u16string text;
    while (!anArgument.empty()) {
        const std::size_t length = sequenceLength(anArgument);
        if (length == 0) {
            text.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(anArgument.front())));
            anArgument.remove_prefix(1);
            continue;
        }
        text += fromUtf8(anArgument.substr(0, length));
        anArgument.remove_prefix(length);
    }
    return text;
}

bool isHighSurrogate(char16_t aUnit) { return aUnit >= 0xD800 && aUnit <= 0xDBFF; }

}  // namespace

std::vector<std::u16string> commandLineArguments(int anArgumentCount, char** someArguments) {
    std::vector<std::u16string> arguments;
    for (int i = 1; i < anArgumentCount; ++i) arguments.push_back(argumentText(someArguments[i]));
    return arguments;
}

std::filesystem::path argumentPath(std::u16string_view anArgument) {
    std::string bytes;
    std::size_t start = 0;  // of the text not yet encoded
    for (std::size_t i = 0; i < anArgument.size(); ++i) {
        const char16_t unit = anArgument[i];
        const bool paired = i > 0 && isHighSurrogate(anArgument[i - 1]);
        if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF && !paired) {
            bytes += toUtf8(anArgument.substr(start, i - start));
            bytes.push_back(static_cast<char>(unit - kEscapeBase));
            start = i + 1;
        }
    }
    bytes += toUtf8(anArgument.substr(start));
    return std::filesystem::path(std::move(bytes));
}

}  // namespace platform
