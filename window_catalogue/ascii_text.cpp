#include "window_catalogue/ascii_text.h"

#include <algorithm>

namespace unitWindowFinder {
namespace {

char16_t asciiUpper(char16_t aChar) {
    return (aChar >= u'a' && aChar <= u'z') ? static_cast<char16_t>(aChar - (u'a' - u'A')) : aChar;
}

}  // namespace

std::u16string asciiUpperCase(std::u16string_view aText) {
    std::u16string upper(aText);
    std::transform(upper.begin(), upper.end(), upper.begin(), asciiUpper);
    return upper;
}

bool sameTextAscii(std::u16string_view aLeft, std::u16string_view aRight) {
    return aLeft.size() == aRight.size() &&
           std::equal(aLeft.begin(), aLeft.end(), aRight.begin(),
                      [](char16_t a, char16_t b) { return asciiUpper(a) == asciiUpper(b); });
}

}  // namespace unitWindowFinder
