// The new title of a rule may carry the matched window's own texts:
// %title%, %exe% and %class%, in any letter case.
#pragma once

#include <string>
#include <string_view>

namespace quelvane {

// aPattern with each placeholder replaced by the window's text as the
// catalogue holds it. Every other "%" is kept, and a replacement is never
// expanded again.
std::u16string expandTitle(std::u16string_view aPattern, std::u16string_view aTitle, std::u16string_view anExeName,
                           std::u16string_view aClass);

// aPattern holds %title%.
bool expandsTitle(std::u16string_view aPattern);

}  // namespace quelvane
