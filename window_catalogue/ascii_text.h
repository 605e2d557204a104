// Letter case as the catalogue and the tool compare it. Only the letters a-z
// are folded: accented letters and every other character compare unchanged.
#pragma once

#include <string>
#include <string_view>

namespace unitWindowFinder {

std::u16string asciiUpperCase(std::u16string_view aText);

// Same length and equal character by character after ASCII upper-casing.
bool sameTextAscii(std::u16string_view aLeft, std::u16string_view aRight);

}  // namespace unitWindowFinder
