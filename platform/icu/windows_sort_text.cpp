// ICU's root collation and full case folding differ from CompareStringW with
// NORM_IGNORECASE, measured under Wine (whose sort tables are Windows 7's,
// Unicode 5.1): case folding makes more letters equal than Windows does (µ
// and μ, ſ and s, Deseret or Cherokee pairs) and fewer (æ and ae, ǆ and dž);
// ICU ignores the C0 and C1 controls and the zero-width space, which Windows
// weighs; and Windows' word sort weighs hyphens and apostrophes only last,
// so that "co-op" sorts beside "coop". Lowering each character on its own
// where both it and its lower case are in those tables, expanding the
// ligatures they sort as letters, and keeping the last-weighed characters
// apart gives Windows' equality on every case pair of its tables, and on the
// controls.
#include "platform/icu/windows_sort_text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace platform::icu {
namespace {

struct Expansion {
    char16_t ligature;
    std::u16string_view letters;
};

// Lower-case ligatures that Windows' tables give exactly the weights of their
// letters (ﬅ is not one: Windows keeps its long s apart from s). Sorted.
constexpr std::array kExpansions{
    Expansion{u'\u00DF', u"ss"},           Expansion{u'\u00E6', u"ae"},
    Expansion{u'\u0133', u"ij"},           Expansion{u'\u0153', u"oe"},
    Expansion{u'\u01C6', u"d\u017E"},      Expansion{u'\u01C9', u"lj"},
    Expansion{u'\u01CC', u"nj"},           Expansion{u'\u01F3', u"dz"},
    Expansion{u'\u03C2', u"\u03C3"},       Expansion{u'\u0587', u"\u0565\u0582"},
    Expansion{u'\uFB00', u"ff"},           Expansion{u'\uFB01', u"fi"},
    Expansion{u'\uFB02', u"fl"},           Expansion{u'\uFB03', u"ffi"},
    Expansion{u'\uFB04', u"ffl"},          Expansion{u'\uFB06', u"st"},
    Expansion{u'\uFB13', u"\u0574\u0576"}, Expansion{u'\uFB14', u"\u0574\u0565"},
    Expansion{u'\uFB15', u"\u0574\u056B"}, Expansion{u'\uFB16', u"\u057E\u0576"},
    Expansion{u'\uFB17', u"\u0574\u056D"},
};
static_assert(std::is_sorted(kExpansions.begin(), kExpansions.end(),
                             [](const Expansion& a, const Expansion& b) { return a.ligature < b.ligature; }));

bool inWindowsTables(UChar32 aChar) {
    UVersionInfo age;
    u_charAge(aChar, age);
    return aChar <= 0xFFFF && (age[0] < 5 || (age[0] == 5 && age[1] <= 1));
}

char16_t lowered(char16_t aChar) {
    if (aChar < 0x80) return aChar >= u'A' && aChar <= u'Z' ? static_cast<char16_t>(aChar + 0x20) : aChar;
    const UChar32 lower = u_tolower(aChar);
    return lower != aChar && inWindowsTables(aChar) && inWindowsTables(lower) ? static_cast<char16_t>(lower) : aChar;
}

// Tab to carriage return and NEL are spaces to both; NUL is nothing to both.
bool weighedLast(char16_t aChar) {
    switch (aChar) {
        case u'\'': case u'-': case u'\u200B': case u'\u2010': case u'\u2011': case u'\u2212':
        case u'\uFE63': case u'\uFF07': case u'\uFF0D':
            return true;
        default:
            return (aChar >= 0x01 && aChar <= 0x08) || (aChar >= 0x0E && aChar <= 0x1F) ||
                   (aChar >= 0x7F && aChar <= 0x9F && aChar != 0x85);
    }
}

void appendBigEndian(std::string& someBytes, std::uint32_t aValue, int aBytes) {
    for (int shift = 8 * (aBytes - 1); shift >= 0; shift -= 8) someBytes += static_cast<char>((aValue >> shift) & 0xFF);
}

}  // namespace

WindowsSortText windowsSortText(std::u16string_view aText) {
    WindowsSortText sortText;
    sortText.collated.reserve(aText.size() + 8);
    for (std::size_t i = 0; i < aText.size(); ++i) {
        // Surrogates, paired or not, pass unchanged: Windows folds no
        // supplementary letter.
        const char16_t unit = aText[i];
        if (unit >= 0x20 && unit < 0x7F && unit != u'\'' && unit != u'-') {  // most of every text
            sortText.collated += unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20) : unit;
            continue;
        }
        if (weighedLast(unit)) {
            appendBigEndian(sortText.lastLevel, static_cast<std::uint32_t>(i), 4);
            appendBigEndian(sortText.lastLevel, unit, 2);
            continue;
        }
        if (unit == u'\u0130') {
            sortText.collated += u"i\u0307";  // İ is I with a dot above, so its lower case keeps the dot
            continue;
        }
        const char16_t lower = lowered(unit);
        const auto expansion = std::lower_bound(kExpansions.begin(), kExpansions.end(), lower,
                                                [](const Expansion& e, char16_t c) { return e.ligature < c; });
        if (expansion != kExpansions.end() && expansion->ligature == lower) {
            sortText.collated += expansion->letters;
        } else {
            sortText.collated += lower;
        }
    }
    return sortText;
}

}  // namespace platform::icu
