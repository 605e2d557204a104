// Lines built from a pattern with "%s" places, as the tool's messages are.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quelvane {

// Replaces each "%s" of aPattern by the next argument, in order. Arguments are
// inserted as they are: a "%s" inside an argument is not expanded again.
std::u16string formatPlaceholders(std::u16string_view aPattern,
                                  std::initializer_list<std::u16string_view> someArguments);

}  // namespace quelvane
