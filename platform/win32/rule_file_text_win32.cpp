#include <windows.h>

#include "platform/rule_file_text.h"
#include "platform/win32/code_page_text.h"

namespace platform {

bool carriedByRuleFile(std::u16string_view aCharacter) { return win32::inCodePage(aCharacter, CP_ACP); }

}  // namespace platform
