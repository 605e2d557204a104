// Window texts as /LIST shows them: a window names itself, so its texts must
// not be able to break a line, forge another, or drive the terminal.
#pragma once

#include <string>
#include <string_view>

namespace quelvane {

// The halves of a UTF-16 surrogate pair: a text cut between them is broken.
constexpr bool isHighSurrogate(char16_t aUnit) { return aUnit >= 0xD800 && aUnit <= 0xDBFF; }
constexpr bool isLowSurrogate(char16_t aUnit) { return aUnit >= 0xDC00 && aUnit <= 0xDFFF; }

// aText with every character that could do so written as a visible escape:
// C0 controls, DEL and C1 controls as \n, \r, \t, \e or \xHH; the line and
// paragraph separators, the bidirectional embeddings, overrides and isolates
// (U+202A-U+202E, U+2066-U+2069) and unpaired surrogates as \uHHHH. Every
// other character, a backslash included, is kept as it is.
std::u16string displayText(std::u16string_view aText);

}  // namespace quelvane
