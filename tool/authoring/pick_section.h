// The rule section /PICK writes for the window the user pointed at: a name,
// exe, class and title as a rule compares them, and settitle with the title
// shown now, so that the section changes nothing until the user edits it.
// Window texts are anybody's: each value is written in a form the rule file
// reads back as that very value, or the section says it matches more widely.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"

namespace quelvane {

// The picked window, as the catalogue read it.
struct PickedWindowTexts {
    std::u16string exeName;      // empty when not known
    std::u16string windowTitle;  // as rules compare it: "(untitled)" for none
    std::u16string windowClass;
    std::u16string shownTitle;   // the whole title it shows now; empty for none
    std::size_t twins = 0;       // other windows with the same exe, title and class
    platform::ProcessCommandLine commandLine;
};

// What the rule file the section goes to already holds: the names it uses,
// and whether its [_default] section gives cmdline or windows, which the new
// section must then set itself.
struct RuleFileFacts {
    std::vector<std::u16string> sectionNames;
    bool defaultCommandLine = false;
    bool defaultWindows = false;
    // The exclusions [_default] gives (notexe, ...): the new section empties
    // each, so that no default keeps it from the window it was made for.
    std::vector<std::u16string> defaultExclusions;
};

// Whether one character (a code point, one or two UTF-16 units) is written
// into the rule file and read back unchanged.
using WritableCharacter = std::function<bool(std::u16string_view)>;

// The section's lines, the first one empty: a file that does not end with a
// line break still gets the header on a line of its own.
std::vector<std::u16string> pickedSection(const PickedWindowTexts& aWindow, const RuleFileFacts& someFacts,
                                          const WritableCharacter& aWritable);

}  // namespace quelvane
