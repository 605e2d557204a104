#include "tool/title_placeholders.h"

#include <array>
#include <utility>

#include "window_catalogue/ascii_text.h"

namespace quelvane {
namespace {

std::u16string decimal(std::uint32_t aValue) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + aValue % 10));
        aValue /= 10;
    } while (aValue != 0);
    return digits;
}

}  // namespace

std::u16string expandTitle(std::u16string_view aPattern, const TitleFacts& someFacts) {
    const std::u16string number = decimal(someFacts.number);
    const std::u16string processId = someFacts.processId == 0 ? std::u16string() : decimal(someFacts.processId);
    const std::array<std::pair<std::u16string_view, std::u16string_view>, 5> placeholders{{
        {u"%title%", someFacts.title},
        {u"%exe%", someFacts.exeName},
        {u"%class%", someFacts.windowClass},
        {u"%n%", number},
        {u"%pid%", processId},
    }};
    std::u16string result;
    result.reserve(aPattern.size());
    std::size_t position = 0;
    while (position < aPattern.size()) {
        const std::size_t percent = aPattern.find(u'%', position);
        if (percent == std::u16string_view::npos) {
            result.append(aPattern.substr(position));
            break;
        }
        result.append(aPattern.substr(position, percent - position));
        position = percent + 1;
        bool replaced = false;
        for (const auto& [name, text] : placeholders) {
            if (unitWindowFinder::sameTextAscii(aPattern.substr(percent, name.size()), name)) {
                result.append(text);
                position = percent + name.size();
                replaced = true;
                break;
            }
        }
        // A "%" that starts no placeholder stays; the next may start one.
        if (!replaced) result += u'%';
    }
    return result;
}

bool expandsTitle(std::u16string_view aPattern) {
    return expandTitle(aPattern, TitleFacts{u"a", u"", u""}) != expandTitle(aPattern, TitleFacts{u"b", u"", u""});
}

}  // namespace quelvane
