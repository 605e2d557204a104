#include "platform/rule_file_text.h"

namespace platform {

// UTF-8 carries every code point; a lone surrogate is no code point.
bool carriedByRuleFile(std::u16string_view aCharacter) {
    if (aCharacter.size() != 1) return aCharacter.size() == 2;
    return aCharacter[0] < 0xD800 || aCharacter[0] > 0xDFFF;
}

}  // namespace platform
