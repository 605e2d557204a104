// The new title of a rule may carry the matched window's own texts and what
// tells identical windows apart: %title%, %exe%, %class%, %instance%, %role%,
// %n%, %pid% and %cmdline%, and in a rule of regular expressions what each named group took,
// as %NAME%; all in any letter case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tool/rules/run_placeholders.h"
#include "window_catalogue/regex_pattern.h"
#include "window_catalogue/window_criteria.h"

namespace quelvane {

// What the placeholders of one window stand for.
struct TitleFacts {
    std::u16string_view title;      // as the catalogue holds it
    std::u16string_view exeName;
    std::u16string_view windowClass;
    std::uint32_t number = 1;       // %n%: its number among the windows the rule renames
    std::uint32_t processId = 0;    // %pid%: 0 when unknown, which puts in nothing
    std::u16string_view commandLine{};                        // %cmdline%
    const unitWindowFinder::TNamedGroups* groups = nullptr;  // %NAME%: the rule's named groups
    std::u16string_view instanceName{};  // %instance%
    std::u16string_view windowRole{};    // %role%
    const RunValues* run = nullptr;       // %host%, %user%, %env:NAME%: after the named groups
};

// aText added to aTitle as a title shows it: Windows draws a TAB as a bar and
// window managers each as they like, so a TAB, a line break (CR LF is one),
// a vertical tab and a form feed become a space, and other control
// characters are left out.
void appendAsTitleText(std::u16string& aTitle, std::u16string_view aText);

// aPattern with each placeholder replaced by what it stands for, as a title
// shows it (appendAsTitleText). Every other "%" is kept, and a replacement
// is never expanded again.
std::u16string expandTitle(std::u16string_view aPattern, const TitleFacts& someFacts);

// aPattern holds %title%.
bool expandsTitle(std::u16string_view aPattern);

// aPattern holds %cmdline%.
bool expandsCommandLine(std::u16string_view aPattern);

// How a rule makes a window's new title: its pattern, and, for a pattern that
// may use what only the rule's criteria find (named groups) or the process's
// command line, the criteria and where command lines are read.
struct TitleRecipe {
    // A bare pattern is a recipe too.
    TitleRecipe(std::u16string_view aPattern) : pattern(aPattern) {}       // NOLINT(google-explicit-constructor)
    TitleRecipe(const std::u16string& aPattern) : pattern(aPattern) {}     // NOLINT(google-explicit-constructor)
    TitleRecipe(const char16_t* aPattern) : pattern(aPattern) {}           // NOLINT(google-explicit-constructor)
    TitleRecipe(std::u16string_view aPattern, const unitWindowFinder::TWindowCriteria& someCriteria,
                unitWindowFinder::TCommandLines& someCommandLines, const RunValues* someRunValues = nullptr)
        : pattern(aPattern), criteria(&someCriteria), commandLines(&someCommandLines), run(someRunValues) {}

    std::u16string_view pattern;
    const unitWindowFinder::TWindowCriteria* criteria = nullptr;
    unitWindowFinder::TCommandLines* commandLines = nullptr;
    const RunValues* run = nullptr;  // what the rule's run placeholders put in
};

// aRecipe's title for aWindow, whose title is taken to be aWindow.windowTitle
// (the application's own), numbered aNumber.
std::u16string makeTitle(const TitleRecipe& aRecipe, const unitWindowFinder::TWindowTexts& aWindow,
                         std::uint32_t aNumber);

}  // namespace quelvane
