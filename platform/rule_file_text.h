// Which characters a rule file written through standard output carries.
#pragma once

#include <string_view>

namespace platform {

// Whether aCharacter (one code point: one UTF-16 unit or a surrogate pair),
// written to standard output into a rule file, reads back from it unchanged.
// Windows writes a file in the ANSI code page, and the profile service reads
// a file without a byte-order mark in it: a character that code page lacks
// would come back as another. Elsewhere the file is UTF-8 and carries all.
bool carriedByRuleFile(std::u16string_view aCharacter);

}  // namespace platform
