// ICU's full case folding says more letters are equal than CompareStringW
// does (µ and μ, ſ and s, Deseret or Cherokee pairs), and fewer (æ and ae, ǆ
// and dž). Measured against CompareStringW(NORM_IGNORECASE) under Wine, whose
// sort tables are Windows 7's (Unicode 5.1): lowering each character on its
// own where both it and its lower case are that old and in the BMP, then
// expanding the ligatures those tables sort as two letters, agrees with it
// on every case pair of those tables.
#include "platform/icu/windows_case_folding.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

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

}  // namespace

std::u16string foldCaseAsWindows(std::u16string_view aText) {
    std::u16string folded;
    folded.reserve(aText.size());
    for (const char16_t unit : aText) {
        // Surrogates, paired or not, pass unchanged: Windows folds no
        // supplementary letter.
        if (unit == u'\u0130') {
            folded += u"i\u0307";  // İ is I with a dot above, so its lower case keeps the dot
            continue;
        }
        const char16_t lower = lowered(unit);
        const auto expansion = std::lower_bound(kExpansions.begin(), kExpansions.end(), lower,
                                                [](const Expansion& e, char16_t c) { return e.ligature < c; });
        if (expansion != kExpansions.end() && expansion->ligature == lower) {
            folded += expansion->letters;
        } else {
            folded += lower;
        }
    }
    return folded;
}

}  // namespace platform::icu
