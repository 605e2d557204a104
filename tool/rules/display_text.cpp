#include "tool/rules/display_text.h"

namespace quelvane {
namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

void appendHex(std::u16string& aText, char16_t aUnit, int aDigits) {
    for (int shift = 4 * (aDigits - 1); shift >= 0; shift -= 4) aText += kHexDigits[(aUnit >> shift) & 0xF];
}

bool isControl(char16_t aUnit) { return aUnit < 0x20 || (aUnit >= 0x7F && aUnit <= 0x9F); }

// Characters that reorder or break the text around them on a terminal.
bool isLayoutControl(char16_t aUnit) {
    return aUnit == 0x2028 || aUnit == 0x2029 || (aUnit >= 0x202A && aUnit <= 0x202E) ||
           (aUnit >= 0x2066 && aUnit <= 0x2069);
}


}  // namespace

std::u16string displayText(std::u16string_view aText) {
    std::u16string shown;
    shown.reserve(aText.size());
    for (std::size_t i = 0; i < aText.size(); ++i) {
        const char16_t unit = aText[i];
        if (isHighSurrogate(unit) && i + 1 < aText.size() && isLowSurrogate(aText[i + 1])) {
            shown += unit;
            shown += aText[++i];
        } else if (isControl(unit)) {
            switch (unit) {
                case u'\n': shown += u"\\n"; break;
                case u'\r': shown += u"\\r"; break;
                case u'\t': shown += u"\\t"; break;
                case u'\x1B': shown += u"\\e"; break;
                default:
                    shown += u"\\x";
                    appendHex(shown, unit, 2);
            }
        } else if (isLayoutControl(unit) || isHighSurrogate(unit) || isLowSurrogate(unit)) {
            // An unpaired surrogate has no faithful form in UTF-8 or a code
            // page: its code shows what the window holds, where a converter
            // would put a stand-in character.
            shown += u"\\u";
            appendHex(shown, unit, 4);
        } else {
            shown += unit;
        }
    }
    return shown;
}

}  // namespace quelvane
