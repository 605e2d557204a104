// Text helpers shared by the catalogue and the tool. Only the letters a-z are
// folded: accented letters and every other character compare unchanged.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace unitWindowFinder {

std::u16string asciiUpperCase(std::u16string_view aText);

// Same length and equal character by character after ASCII upper-casing.
bool sameTextAscii(std::u16string_view aLeft, std::u16string_view aRight);

// Replaces each "%s" of aPattern by the next argument, in order. Arguments are
// inserted as they are: a "%s" inside an argument is not expanded again.
std::u16string formatPlaceholders(std::u16string_view aPattern,
                                  std::initializer_list<std::u16string_view> someArguments);

}  // namespace unitWindowFinder
