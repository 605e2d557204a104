#include "tool/authoring/pick_section.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ini_file.h"
#include "tool/rules/display_text.h"
#include "tool/rules/rule_processing.h"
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

// aText as a regular expression that finds exactly it: every ASCII character
// but letters and digits escaped (a space too, which the reader would trim
// at an end), every character the file cannot carry as \x{...}.
std::u16string regexLiteral(std::u16string_view aText, const WritableCharacter& aWritable) {
    std::u16string pattern;
    forEachCodePoint(aText, [&](std::u16string_view aCharacter) {
        const char16_t unit = aCharacter[0];
        const bool asciiWord = aCharacter.size() == 1 && ((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                                                          (unit >= u'0' && unit <= u'9'));
        if (asciiWord) {
            pattern += aCharacter;
        } else if (aCharacter.size() == 1 && unit > 0x20 && unit < 0x7F) {
            pattern += u'\\';
            pattern += aCharacter;
        } else if (isOdd(aCharacter, aWritable) || isBlank(unit) || (aCharacter.size() == 1 && unit < 0x80)) {
            // A lone surrogate reaches the pattern's matcher as U+FFFD.
            std::uint32_t codePoint = unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit;
            if (aCharacter.size() == 2) codePoint = 0x10000 + ((unit - 0xD800u) << 10) + (aCharacter[1] - 0xDC00u);
            char digits[16];
            std::snprintf(digits, sizeof(digits), "\\x{%X}", static_cast<unsigned>(codePoint));
            pattern += platform::fromUtf8(digits);
        } else {
            pattern += aCharacter;
        }
    });
    return pattern;
}

// One way to name the window: which criteria, and how.
struct NamingCandidate {
    bool commandLine = false;
    std::u16string commandLinePattern;  // a regular expression
    bool title = false;
};

// The arguments of a command line as the platform joins them: by spaces.
std::vector<std::u16string_view> argumentsOf(std::u16string_view aCommandLine) {
    std::vector<std::u16string_view> arguments;
    for (std::size_t start = 0; start <= aCommandLine.size();) {
        std::size_t space = aCommandLine.find(u' ', start);
        if (space == std::u16string_view::npos) space = aCommandLine.size();
        if (space > start) arguments.push_back(aCommandLine.substr(start, space - start));
        start = space + 1;
    }
    return arguments;
}

// The most arguments tried one by one: the rest is the whole command line.
constexpr std::size_t kArgumentsTried = 32;

}  // namespace

std::u16string ruleFileValue(std::u16string_view aValue) { return asValue(aValue); }

std::u16string regexLiteralFor(std::u16string_view aText, const WritableCharacter& aWritable) {
    return regexLiteral(aText, aWritable);
}

bool carriedAsIs(std::u16string_view aText, const WritableCharacter& aWritable) { return !hasOdd(aText, aWritable); }

std::u16string freeSectionName(std::u16string_view aText, const std::vector<std::u16string>& someNames,
                               const WritableCharacter& aWritable) {
    std::u16string base = cleanName(aText, aWritable);
    if (base.empty()) base = u"Window";
    if (unitWindowFinder::sameTextAscii(base, u"_default")) base += u" window";
    std::u16string name = base;
    for (int count = 2; nameTaken(name, someNames); ++count) {
        name = base + u" (" + platform::fromUtf8(std::to_string(count)) + u")";
    }
    return name;
}

bool takesOnly(const Rule& aRule, const unitWindowFinder::TWindowFinder& aFinder, platform::WindowHandle aWindow) {
    const auto onlyThat = [&](const std::vector<const unitWindowFinder::TWindowRec*>& someWindows) {
        return someWindows.size() == 1 && someWindows.front()->currentHandle() == aWindow;
    };
    // Not by the catalogue's order: its criteria match no other window.
    Rule everyMatch = aRule;
    everyMatch.windows = Rule::Windows::all;
    return onlyThat(windowsFor(aRule, aFinder)) && onlyThat(windowsFor(everyMatch, aFinder));
}

WindowNaming nameWindow(const unitWindowFinder::TWindowFinder& aFinder, platform::WindowHandle aWindow,
                        const RuleFileFacts& someFacts, const WritableCharacter& aWritable) {
    WindowNaming naming;
    const std::vector<const unitWindowFinder::TWindowRec*> everyWindow = aFinder.getWindows(unitWindowFinder::TWindowCriteria{});
    const auto picked = std::find_if(everyWindow.begin(), everyWindow.end(),
                                     [&](const unitWindowFinder::TWindowRec* aRecord) { return aRecord->currentHandle() == aWindow; });
    if (picked == everyWindow.end()) return naming;
    const unitWindowFinder::TWindowRec& window = **picked;
    const std::u16string& commandLine = aFinder.commandLineOf(window).text;

    // The windows alike: same executable and class, as exact criteria compare them.
    std::vector<std::vector<std::u16string>> alikeArguments;
    std::vector<std::u16string> alikeCommandLines;
    for (const unitWindowFinder::TWindowRec* other : everyWindow) {
        if (other == &window || !unitWindowFinder::sameTextAscii(other->exeName(), window.exeName()) ||
            !unitWindowFinder::sameTextAscii(other->windowClass(), window.windowClass())) {
            continue;
        }
        ++naming.alike;
        const std::u16string& otherLine = aFinder.commandLineOf(*other).text;
        if (unitWindowFinder::sameTextAscii(otherLine, commandLine)) ++naming.twins;
        alikeCommandLines.push_back(unitWindowFinder::asciiUpperCase(otherLine));
        std::vector<std::u16string> arguments;
        for (const std::u16string_view argument : argumentsOf(otherLine)) {
            arguments.push_back(unitWindowFinder::asciiUpperCase(argument));
        }
        alikeArguments.push_back(std::move(arguments));
    }

    std::vector<NamingCandidate> candidates{{}};
    if (!commandLine.empty() && naming.alike > 0) {
        // An argument no window alike has tells it apart, and only that part is written.
        const std::vector<std::u16string_view> arguments = argumentsOf(commandLine);
        for (std::size_t i = 0; i < arguments.size() && i < kArgumentsTried; ++i) {
            const std::u16string folded = unitWindowFinder::asciiUpperCase(arguments[i]);
            const bool shared = std::any_of(alikeArguments.begin(), alikeArguments.end(), [&](const auto& someArguments) {
                return std::find(someArguments.begin(), someArguments.end(), folded) != someArguments.end();
            });
            if (!shared) candidates.push_back({true, u"(^| )" + regexLiteral(arguments[i], aWritable) + u"( |$)", false});
        }
        candidates.push_back({true, u"^" + regexLiteral(commandLine, aWritable) + u"$", false});
    }
    candidates.push_back({false, u"", true});
    if (!commandLine.empty() && naming.alike > 0) {
        candidates.push_back({true, u"^" + regexLiteral(commandLine, aWritable) + u"$", true});
    }

    const std::u16string_view title = window.windowTitle();
    const bool hiddenSkip = window.visible();
    for (const NamingCandidate& candidate : candidates) {
        const bool regex = candidate.commandLine || !carriedAsIs(window.exeName(), aWritable) ||
                           !carriedAsIs(window.windowClass(), aWritable) ||
                           (candidate.title && !carriedAsIs(title, aWritable));
        const auto value = [&](std::u16string_view aText) {
            return regex ? u"^" + regexLiteral(aText, aWritable) + u"$" : std::u16string(aText);
        };
        for (const Rule::Windows windows : {Rule::Windows::first, Rule::Windows::all}) {
            Rule rule;
            rule.criteria.exeName = window.exeName().empty() ? u"" : value(window.exeName());
            rule.criteria.windowClass = window.windowClass().empty() ? u"" : value(window.windowClass());
            if (candidate.commandLine) rule.criteria.commandLine = candidate.commandLinePattern;
            if (candidate.title) rule.criteria.windowTitle = value(title);
            rule.criteria.mode = regex ? unitWindowFinder::TMatchMode::regex : unitWindowFinder::TMatchMode::exact;
            rule.windows = windows;
            rule.hidden = hiddenSkip ? Rule::Hidden::skip : Rule::Hidden::include;
            if (rule.criteria.compile() || !takesOnly(rule, aFinder, aWindow)) continue;

            // An exact value is written quoted where the reader would trim it.
            const auto line = [regex](std::u16string_view aKey, const std::u16string& aValue) {
                return std::u16string(aKey) + (regex ? aValue : asValue(aValue));
            };
            std::vector<std::u16string>& lines = naming.lines;
            lines.push_back(line(u"exe=", rule.criteria.exeName));
            lines.push_back(line(u"class=", rule.criteria.windowClass));
            if (candidate.commandLine) {
                lines.push_back(u"cmdline=" + rule.criteria.commandLine);
            } else if (someFacts.defaultCommandLine) {
                lines.emplace_back(u"cmdline=");
            }
            if (candidate.title) {
                lines.push_back(line(u"title=", rule.criteria.windowTitle));
            } else if (someFacts.defaultTitle) {
                lines.emplace_back(u"title=");
            }
            lines.emplace_back(regex ? u"match=regex" : u"match=exact");
            if (windows == Rule::Windows::all) {
                lines.emplace_back(u"windows=all");
            } else if (someFacts.defaultWindows) {
                lines.emplace_back(u"windows=first");
            }
            if (hiddenSkip) {
                lines.emplace_back(u"hidden=skip");
            } else if (someFacts.defaultHidden) {
                lines.emplace_back(u"hidden=include");
            }
            naming.rule = std::move(rule);
            naming.byCommandLine = candidate.commandLine;
            naming.byTitle = candidate.title;
            return naming;
        }
    }
    return naming;
}

std::vector<std::u16string> pickedSection(const PickedWindowTexts& aWindow, const RuleFileFacts& someFacts,
                                          const WritableCharacter& aWritable) {
    std::vector<std::u16string> lines{u"", u"[" + sectionName(aWindow, someFacts, aWritable) + u"]"};
    if (!aWindow.namingLines.empty()) {
        // Windows alike, told apart by what the naming found (a part of the command line).
        lines.push_back(u"; " + number(aWindow.twins) + (aWindow.twins == 1 ? u" other window has" : u" other windows have") +
                        u" the same exe, title and class: this one is told apart as below.");
        lines.insert(lines.end(), aWindow.namingLines.begin(), aWindow.namingLines.end());
    } else {
        const std::array<std::u16string_view, 3> values{aWindow.exeName, aWindow.windowTitle, aWindow.windowClass};
        const bool regex =
            std::any_of(values.begin(), values.end(), [&](std::u16string_view aValue) { return hasOdd(aValue, aWritable); });
        if (regex) {
            lines.emplace_back(u"; Some of these texts hold characters a rule file cannot carry (line breaks,");
            lines.emplace_back(u"; control characters, characters the file's encoding lacks): each text is a");
            lines.emplace_back(u"; regular expression, escaped, that matches exactly it.");
        }
        const std::array<std::u16string_view, 3> keys{u"exe=", u"title=", u"class="};
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const bool empty = values[i].empty();
            lines.push_back(std::u16string(keys[i]) + (regex ? (empty ? u"" : u"^" + regexLiteral(values[i], aWritable) + u"$")
                                                             : asValue(values[i])));
        }
        if (aWindow.exeName.empty()) lines.emplace_back(u"; Its executable is not known: an empty exe= matches any.");
        lines.emplace_back(regex ? u"match=regex" : u"match=exact");
        // Empty values here, not the defaults' ones.
        if (someFacts.defaultCommandLine) lines.emplace_back(u"cmdline=");
    }
    // The defaults' exclusions emptied: none keeps the section from its window.
    for (const std::u16string& exclusion : someFacts.defaultExclusions) lines.push_back(exclusion + u"=");
    if (aWindow.namingLines.empty() && aWindow.twins > 0) {
        lines.push_back(u"; " + number(aWindow.twins) + (aWindow.twins == 1 ? u" other window has" : u" other windows have") +
                        u" the same exe, title and class: a rule takes none of");
        lines.push_back(u"; them unless it has windows=all (all " + number(aWindow.twins + 1) +
                        u"): nothing else tells them apart.");
        if (someFacts.defaultWindows) lines.emplace_back(u"windows=first");
        lines.emplace_back(u";windows=all");
    } else if (aWindow.namingLines.empty() && someFacts.defaultWindows) {
        lines.emplace_back(u"windows=first");
    }
    if (aWindow.namingLines.empty()) lines.emplace_back(u"hidden=skip");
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
