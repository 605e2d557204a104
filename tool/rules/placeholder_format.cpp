#include "tool/rules/placeholder_format.h"

namespace quelvane {

std::u16string formatPlaceholders(std::u16string_view aPattern,
                                  std::initializer_list<std::u16string_view> someArguments) {
    constexpr std::u16string_view kPlaceholder = u"%s";
    std::u16string result;
    auto nextArgument = someArguments.begin();
    std::size_t position = 0;
    while (position < aPattern.size()) {
        const std::size_t found = aPattern.find(kPlaceholder, position);
        if (found == std::u16string_view::npos || nextArgument == someArguments.end()) {
            result.append(aPattern.substr(position));
            break;
        }
        result.append(aPattern.substr(position, found - position));
        result.append(*nextArgument++);
        position = found + kPlaceholder.size();
    }
    return result;
}

}  // namespace quelvane
