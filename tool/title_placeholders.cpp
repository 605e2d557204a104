#include "tool/title_placeholders.h"

#include <array>
#include <utility>

#include "window_catalogue/ascii_text.h"

namespace quelvane {

std::u16string expandTitle(std::u16string_view aPattern, std::u16string_view aTitle, std::u16string_view anExeName,
                           std::u16string_view aClass) {
    const std::array<std::pair<std::u16string_view, std::u16string_view>, 3> placeholders{{
        {u"%title%", aTitle},
        {u"%exe%", anExeName},
        {u"%class%", aClass},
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
    return expandTitle(aPattern, u"a", u"", u"") != expandTitle(aPattern, u"b", u"", u"");
}

}  // namespace quelvane
