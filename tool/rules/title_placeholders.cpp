#include "tool/rules/title_placeholders.h"

#include <array>
#include <utility>

#include "window_catalogue/ascii_text.h"
#include "window_catalogue/command_lines.h"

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

// The placeholder "%NAME%" at the start of aText is aName's.
bool startsPlaceholder(std::u16string_view aText, std::u16string_view aName) {
    return aText.size() >= aName.size() + 2 && aText[aName.size() + 1] == u'%' &&
           unitWindowFinder::sameTextAscii(aText.substr(1, aName.size()), aName);
}

// A TAB, a line break, a vertical tab or a form feed: a space in a title.
bool breaksLikeASpace(char16_t aUnit) {
    return aUnit == u'\t' || (aUnit >= u'\n' && aUnit <= u'\r') || aUnit == 0x85 || aUnit == 0x2028 || aUnit == 0x2029;
}

bool isControlInTitle(char16_t aUnit) { return aUnit < 0x20 || (aUnit >= 0x7F && aUnit <= 0x9F); }

}  // namespace

void appendAsTitleText(std::u16string& aTitle, std::u16string_view aText) {
    for (std::size_t i = 0; i < aText.size(); ++i) {
        const char16_t unit = aText[i];
        if (breaksLikeASpace(unit)) {
            // CR LF is one break.
            if (unit == u'\r' && i + 1 < aText.size() && aText[i + 1] == u'\n') ++i;
            aTitle += u' ';
        } else if (!isControlInTitle(unit)) {
            aTitle += unit;
        }
    }
}

std::u16string expandTitle(std::u16string_view aPattern, const TitleFacts& someFacts) {
    const std::u16string number = decimal(someFacts.number);
    const std::u16string processId = someFacts.processId == 0 ? std::u16string() : decimal(someFacts.processId);
    const std::array<std::pair<std::u16string_view, std::u16string_view>, 8> placeholders{{
        {u"title", someFacts.title},
        {u"exe", someFacts.exeName},
        {u"class", someFacts.windowClass},
        {u"instance", someFacts.instanceName},
        {u"role", someFacts.windowRole},
        {u"n", number},
        {u"pid", processId},
        {u"cmdline", someFacts.commandLine},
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
        const std::u16string_view rest = aPattern.substr(percent);
        const auto replace = [&](std::u16string_view aName, std::u16string_view aText) {
            if (!startsPlaceholder(rest, aName)) return false;
            appendAsTitleText(result, aText);
            position = percent + aName.size() + 2;
            return true;
        };
        bool replaced = false;
        for (const auto& [name, text] : placeholders) {
            if ((replaced = replace(name, text))) break;
        }
        if (!replaced && someFacts.groups != nullptr) {
            for (const auto& [name, text] : *someFacts.groups) {
                if ((replaced = replace(name, text))) break;
            }
        }
        if (!replaced && someFacts.run != nullptr) {
            const RunPlaceholder placeholder = runPlaceholderAt(rest);
            for (const auto& [key, text] : someFacts.run->values) {
                if (placeholder.length == 0 || key != placeholder.key) continue;
                appendAsTitleText(result, text);
                position = percent + placeholder.length;
                replaced = true;
                break;
            }
        }
        // A "%" that starts no placeholder stays; the next may start one.
        if (!replaced) {
            result += u'%';
            position = percent + 1;
        }
    }
    return result;
}

bool expandsTitle(std::u16string_view aPattern) {
    return expandTitle(aPattern, TitleFacts{u"a", u"", u""}) != expandTitle(aPattern, TitleFacts{u"b", u"", u""});
}

bool expandsCommandLine(std::u16string_view aPattern) {
    TitleFacts some{u"", u"", u""};
    TitleFacts other = some;
    other.commandLine = u"a";
    return expandTitle(aPattern, some) != expandTitle(aPattern, other);
}

std::u16string makeTitle(const TitleRecipe& aRecipe, const unitWindowFinder::TWindowTexts& aWindow,
                         std::uint32_t aNumber) {
    TitleFacts facts{aWindow.windowTitle, aWindow.exeName, aWindow.windowClass, aNumber, aWindow.processId};
    facts.instanceName = aWindow.instanceName;
    facts.windowRole = aWindow.windowRole;
    facts.run = aRecipe.run;
    // What only some rules use is found only for them: a command line is
    // read, and the criteria searched again, only for a pattern that asks.
    if (aRecipe.commandLines != nullptr && expandsCommandLine(aRecipe.pattern)) {
        facts.commandLine = aRecipe.commandLines->of(aWindow.processId).text;
    }
    std::optional<unitWindowFinder::TNamedGroups> groups;
    if (aRecipe.criteria != nullptr && aRecipe.criteria->mode == unitWindowFinder::TMatchMode::regex &&
        aRecipe.pattern.find(u'%') != std::u16string_view::npos) {
        unitWindowFinder::TWindowTexts texts = aWindow;
        texts.commandLines = aRecipe.commandLines;
        groups = unitWindowFinder::TCriteriaMatcher(*aRecipe.criteria).namedGroups(texts);
        if (groups) facts.groups = &*groups;
    }
    return expandTitle(aRecipe.pattern, facts);
}

}  // namespace quelvane
