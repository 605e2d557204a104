#include "tool/authoring/pick_section.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/ini_file.h"
#include "tool/rules/display_text.h"
#include "tool/rules/title_placeholders.h"
#include "window_catalogue/ascii_text.h"

namespace quelvane {
namespace {

// The longest section name made from a window, in code points.
constexpr std::size_t kLongestName = 48;

// Units of the code point at anIndex: a surrogate pair is one, and so is a
// lone surrogate.
std::size_t codePointLength(std::u16string_view aText, std::size_t anIndex) {
    const char16_t unit = aText[anIndex];
    const bool pair = unit >= 0xD800 && unit <= 0xDBFF && anIndex + 1 < aText.size() && aText[anIndex + 1] >= 0xDC00 &&
                      aText[anIndex + 1] <= 0xDFFF;
    return pair ? 2 : 1;
}

template <class Visit>
void forEachCodePoint(std::u16string_view aText, Visit aVisit) {
    for (std::size_t i = 0; i < aText.size();) {
        const std::size_t length = codePointLength(aText, i);
        aVisit(aText.substr(i, length));
        i += length;
    }
}

// A character the rule file cannot carry as it is: it would end the line or
// the value (line breaks, NUL), is one /LIST shows escaped (controls, layout
// controls, lone surrogates), or has no form in the file's encoding.
bool isOdd(std::u16string_view aCharacter, const WritableCharacter& aWritable) {
    return aCharacter == std::u16string_view(u"\0", 1) || displayText(aCharacter) != aCharacter ||
           !aWritable(aCharacter);
}

bool hasOdd(std::u16string_view aText, const WritableCharacter& aWritable) {
    bool odd = false;
    forEachCodePoint(aText, [&](std::u16string_view aCharacter) { odd = odd || isOdd(aCharacter, aWritable); });
    return odd;
}

// Characters a reader trims from the ends of a value: the ASCII blanks the
// profile service trims, and the other spaces, which a reader may count as
// blanks too.
bool isBlank(char16_t aUnit) {
    constexpr std::array<char16_t, 12> kSpaces{u' ', u'\t', u'\v', u'\f', u'\r', u'\n', 0x1A, 0x85, 0xA0, 0x1680, 0x3000, 0xFEFF};
    return std::find(kSpaces.begin(), kSpaces.end(), aUnit) != kSpaces.end() || (aUnit >= 0x2000 && aUnit <= 0x200A) ||
           aUnit == 0x2028 || aUnit == 0x2029 || aUnit == 0x202F || aUnit == 0x205F;
}

bool isQuote(char16_t aUnit) { return aUnit == u'"' || aUnit == u'\''; }

// aValue as a value line must hold it: the reader trims blanks from a
// value's ends and takes one pair of enclosing quotes off, so a value with
// blanks at an end, or enclosed in quotes itself, goes inside a pair of
// quotes the reader takes off again.
std::u16string asValue(std::u16string_view aValue) {
    const bool blankEnd = !aValue.empty() && (isBlank(aValue.front()) || isBlank(aValue.back()));
    const bool enclosed = aValue.size() >= 2 && isQuote(aValue.front()) && aValue.back() == aValue.front();
    if (blankEnd || enclosed) return u"\"" + std::u16string(aValue) + u"\"";
    return std::u16string(aValue);
}

// aValue as a wildcard pattern that matches it: each odd character, and
// each of the pattern's own `*` and `?`, is `?`, which stands for any one.
std::u16string asWildcard(std::u16string_view aValue, const WritableCharacter& aWritable) {
    std::u16string pattern;
    forEachCodePoint(aValue, [&](std::u16string_view aCharacter) {
        const bool special = aCharacter == u"*" || aCharacter == u"?";
        pattern += special || isOdd(aCharacter, aWritable) ? std::u16string_view(u"?") : aCharacter;
    });
    return pattern;
}

// A section name from aText: odd characters, brackets and runs of blanks
// become one space, the ends trimmed, at most kLongestName code points.
std::u16string cleanName(std::u16string_view aText, const WritableCharacter& aWritable) {
    std::u16string name;
    std::size_t codePoints = 0;
    forEachCodePoint(aText, [&](std::u16string_view aCharacter) {
        if (codePoints >= kLongestName) return;
        const bool space = aCharacter.size() == 1 && (isBlank(aCharacter[0]) || aCharacter == u"[" || aCharacter == u"]");
        if (space || isOdd(aCharacter, aWritable)) {
            if (!name.empty() && name.back() != u' ') {
                name += u' ';
                ++codePoints;
            }
            return;
        }
        name += aCharacter;
        ++codePoints;
    });
    while (!name.empty() && name.back() == u' ') name.pop_back();
    return name;
}

std::u16string withoutExtension(std::u16string_view anExeName) {
    const std::size_t dot = anExeName.rfind(u'.');
    return std::u16string(dot == std::u16string_view::npos || dot == 0 ? anExeName : anExeName.substr(0, dot));
}

bool nameTaken(std::u16string_view aName, const std::vector<std::u16string>& someNames) {
    return std::any_of(someNames.begin(), someNames.end(),
                       [&](const std::u16string& aTaken) { return unitWindowFinder::sameTextAscii(aTaken, aName); });
}

// A name no section of the file has yet: a second section of a name would
// take the first one's keys. Never the defaults section's.
std::u16string sectionName(const PickedWindowTexts& aWindow, const RuleFileFacts& someFacts,
                           const WritableCharacter& aWritable) {
    std::u16string base;
    const bool untitled = aWindow.shownTitle.empty();
    for (const std::u16string& candidate :
         {untitled ? std::u16string() : aWindow.windowTitle, withoutExtension(aWindow.exeName), aWindow.windowClass}) {
        base = cleanName(candidate, aWritable);
        if (!base.empty()) break;
    }
    if (base.empty()) base = u"Window";
    if (unitWindowFinder::sameTextAscii(base, u"_default")) base += u" window";
    std::u16string name = base;
    for (int number = 2; nameTaken(name, someFacts.sectionNames); ++number) {
        name = base + u" (" + platform::fromUtf8(std::to_string(number)) + u")";
    }
    return name;
}

// The title as settitle can carry it: written as it is, with no placeholder
// in it that would stand for something else, no longer than a value is read.
bool writableAsNewTitle(std::u16string_view aTitle, const WritableCharacter& aWritable) {
    if (hasOdd(aTitle, aWritable) || aTitle.size() + 2 >= platform::kIniValueBuffer) return false;
    TitleFacts some{u"a", u"b", u"c", 2, 3, u"d", nullptr, u"i", u"j"};
    TitleFacts other{u"e", u"f", u"g", 4, 5, u"h", nullptr, u"k", u"l"};
    return expandTitle(aTitle, some) == aTitle && expandTitle(aTitle, other) == aTitle &&
           runValuesOf(aTitle, RunFacts{}).values.empty();
}

std::u16string number(std::size_t aValue) { return platform::fromUtf8(std::to_string(aValue)); }

}  // namespace

std::vector<std::u16string> pickedSection(const PickedWindowTexts& aWindow, const RuleFileFacts& someFacts,
                                          const WritableCharacter& aWritable) {
    std::vector<std::u16string> lines{u"", u"[" + sectionName(aWindow, someFacts, aWritable) + u"]"};
    const std::array<std::u16string_view, 3> values{aWindow.exeName, aWindow.windowTitle, aWindow.windowClass};
    const bool wildcard =
        std::any_of(values.begin(), values.end(), [&](std::u16string_view aValue) { return hasOdd(aValue, aWritable); });
    if (wildcard) {
        lines.emplace_back(u"; Some of these texts hold characters a rule file cannot carry (line breaks,");
        lines.emplace_back(u"; control characters, characters the file's encoding lacks): each is ?, which");
        lines.emplace_back(u"; stands for any one character, as * and ? in the texts do.");
    }
    const std::array<std::u16string_view, 3> keys{u"exe=", u"title=", u"class=" };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        lines.push_back(std::u16string(keys[i]) +
                        asValue(wildcard ? asWildcard(values[i], aWritable) : std::u16string(values[i])));
    }
    if (aWindow.exeName.empty()) lines.emplace_back(u"; Its executable is not known: an empty exe= matches any.");
    lines.emplace_back(wildcard ? u"match=wildcard" : u"match=exact");
    // Empty values here, not the defaults' ones.
    if (someFacts.defaultCommandLine) lines.emplace_back(u"cmdline=");
    for (const std::u16string& exclusion : someFacts.defaultExclusions) lines.push_back(exclusion + u"=");
    if (aWindow.twins > 0) {
        lines.push_back(u"; " + number(aWindow.twins) + (aWindow.twins == 1 ? u" other window has" : u" other windows have") +
                        u" the same exe, title and class: a rule takes none of");
        lines.push_back(u"; them unless it has windows=all (all " + number(aWindow.twins + 1) +
                        u") or a cmdline= that tells them apart.");
        if (someFacts.defaultWindows) lines.emplace_back(u"windows=first");
        lines.emplace_back(u";windows=all");
    } else if (someFacts.defaultWindows) {
        lines.emplace_back(u"windows=first");
    }
    lines.emplace_back(u"hidden=skip");
    if (!aWindow.commandLine.text.empty()) {
        lines.push_back(u"; Command line: " + displayText(aWindow.commandLine.text));
    } else if (!aWindow.commandLine.unreadable.empty()) {
        lines.push_back(u"; Command line: not readable - " + displayText(aWindow.commandLine.unreadable));
    } else {
        lines.emplace_back(u"; Command line: not readable");
    }
    if (aWindow.shownTitle.empty()) {
        lines.emplace_back(u"; It has no title: write its new one here.");
        lines.emplace_back(u"settitle=");
    } else if (writableAsNewTitle(aWindow.shownTitle, aWritable)) {
        lines.push_back(u"settitle=" + asValue(aWindow.shownTitle));
    } else {
        lines.emplace_back(u"; Its title cannot be written here as it is; %title% stands for it.");
        lines.emplace_back(u"settitle=%title%");
    }
    return lines;
}

}  // namespace quelvane
