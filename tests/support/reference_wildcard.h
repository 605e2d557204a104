// Wildcard matching as its rules state it, to check the real matcher against:
// a table over every pair of pattern and text prefixes, quadratic and plain.
#pragma once

#include <string_view>
#include <vector>

namespace quelvane::testing {

inline std::vector<char32_t> referenceCodePoints(std::u16string_view aText) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < aText.size(); ++i) {
        const char32_t unit = aText[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < aText.size() && aText[i + 1] >= 0xDC00 &&
            aText[i + 1] <= 0xDFFF) {
            points.push_back(0x10000 + ((unit - 0xD800) << 10) + (char32_t(aText[i + 1]) - 0xDC00));
            ++i;
        } else {
            points.push_back(unit >= U'a' && unit <= U'z' ? unit - 32 : unit);
        }
    }
    return points;
}

inline bool referenceWildcardMatches(std::u16string_view aPattern, std::u16string_view aText) {
    const std::vector<char32_t> pattern = referenceCodePoints(aPattern);
    const std::vector<char32_t> text = referenceCodePoints(aText);
    // matched[i][j]: the first i pattern code points match the first j text ones.
    std::vector<std::vector<bool>> matched(pattern.size() + 1, std::vector<bool>(text.size() + 1, false));
    matched[0][0] = true;
    for (std::size_t i = 1; i <= pattern.size(); ++i) {
        const char32_t p = pattern[i - 1];
        for (std::size_t j = 0; j <= text.size(); ++j) {
            if (p == U'*') {
                matched[i][j] = matched[i - 1][j] || (j > 0 && matched[i][j - 1]);
            } else if (j > 0) {
                matched[i][j] = matched[i - 1][j - 1] && (p == U'?' || p == text[j - 1]);
            }
        }
    }
    return matched[pattern.size()][text.size()];
}

}  // namespace quelvane::testing
