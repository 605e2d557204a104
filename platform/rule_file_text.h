// Which characters a rule file carries, and its text in the file's own
// encoding, for the tool's writers of the rule file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Whether aCharacter (one code point: one UTF-16 unit or a surrogate pair),
// written to standard output into a rule file, reads back from it unchanged.
// Windows writes a file in the ANSI code page, and the profile service reads
// a file without a byte-order mark in it: a character that code page lacks
// would come back as another. Elsewhere the file is UTF-8 and carries all.
bool carriedByRuleFile(std::u16string_view aCharacter);

// How a rule file's bytes are text: told by its byte-order mark, or, with
// none (unmarked), as the platform's reader reads such a file: the ANSI code
// page on Windows, UTF-8 elsewhere.
enum class RuleFileEncoding : std::uint8_t { unmarked, utf8, utf16le, utf16be };

RuleFileEncoding ruleFileEncodingOf(std::string_view someBytes);
// The bytes of the encoding's mark; 0 for unmarked.
std::size_t byteOrderMarkSize(RuleFileEncoding anEncoding);
// Bytes of one code unit: 2 for UTF-16, else 1.
std::size_t codeUnitSize(RuleFileEncoding anEncoding);

// someBytes (no mark) as text; what cannot be decoded becomes U+FFFD.
std::u16string decodeRuleFileText(std::string_view someBytes, RuleFileEncoding anEncoding);
// aText as bytes of anEncoding (no mark).
std::string encodeRuleFileText(std::u16string_view aText, RuleFileEncoding anEncoding);
// Whether aCharacter (one code point) is written in anEncoding and read back unchanged.
bool carriedInEncoding(std::u16string_view aCharacter, RuleFileEncoding anEncoding);

// The unmarked encoding, the platform's own (rule_file_text_posix/_win32).
std::u16string decodeUnmarkedRuleFileText(std::string_view someBytes);
std::string encodeUnmarkedRuleFileText(std::u16string_view aText);

}  // namespace platform
