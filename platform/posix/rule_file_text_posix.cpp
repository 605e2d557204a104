#include "platform/rule_file_text.h"

#include "platform/text_encoding.h"

namespace platform {

// UTF-8 carries every code point; a lone surrogate is no code point.
bool carriedByRuleFile(std::u16string_view aCharacter) {
    if (aCharacter.size() != 1) return aCharacter.size() == 2;
    return aCharacter[0] < 0xD800 || aCharacter[0] > 0xDFFF;
}

// The reader reads a file without a mark as UTF-8.
std::u16string decodeUnmarkedRuleFileText(std::string_view someBytes) { return fromUtf8(someBytes); }
std::string encodeUnmarkedRuleFileText(std::u16string_view aText) { return toUtf8(aText); }

}  // namespace platform
