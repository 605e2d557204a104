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
#include "tool/rules/rule.h"
#include "window_catalogue/window_finder.h"

namespace quelvane {

// The picked window, as the catalogue read it.
struct PickedWindowTexts {
    std::u16string exeName;      // empty when not known
    std::u16string windowTitle;  // as rules compare it: "(untitled)" for none
    std::u16string windowClass;
    std::u16string shownTitle;   // the whole title it shows now; empty for none
    std::size_t twins = 0;       // other windows with the same exe, title and class
    // Set: the criteria lines that take this window alone where exe, title
    // and class do not (see nameWindow), written in their place.
    std::vector<std::u16string> namingLines;
};

// What the rule file the section goes to already holds: the names it uses,
// and whether its [_default] section gives cmdline or windows, which the new
// section must then set itself.
struct RuleFileFacts {
    std::vector<std::u16string> sectionNames;
    bool defaultCommandLine = false;
    bool defaultWindows = false;
    bool defaultTitle = false;   // [_default] gives title
    bool defaultHidden = false;  // [_default] gives hidden
    // The exclusions [_default] gives (notexe, ...): the new section empties
    // each, so that no default keeps it from the window it was made for.
    std::vector<std::u16string> defaultExclusions;
};

// Whether one character (a code point, one or two UTF-16 units) is written
// into the rule file and read back unchanged.
using WritableCharacter = std::function<bool(std::u16string_view)>;

// The section's lines, the first one empty: a file that does not end with a
// line break still gets the header on a line of its own. Texts a rule file
// cannot carry as they are make it a regular expression of each text,
// escaped, that matches exactly it.
std::vector<std::u16string> pickedSection(const PickedWindowTexts& aWindow, const RuleFileFacts& someFacts,
                                          const WritableCharacter& aWritable);

// How a rule names one window: the criteria lines of its section (exe=,
// class=, and where needed cmdline=, title=, then match=, windows=, hidden=),
// by what stays when its application changes its own title and when it is
// started again the same way: its executable and class; where windows alike
// are open, the part of its command line that tells it from them; its title
// only where nothing else does. The rule those lines make takes that window
// and no other of aFinder's (a catalogue read through the applications' own
// titles), as the run reads them.
struct WindowNaming {
    std::vector<std::u16string> lines;  // empty when nothing tells the window from its twins
    Rule rule;                          // what the lines read as (no section name, no new title)
    std::size_t alike = 0;              // other windows of the same executable and class
    std::size_t twins = 0;              // of those, the ones the same command line started
    bool byCommandLine = false;
    bool byTitle = false;
};
WindowNaming nameWindow(const unitWindowFinder::TWindowFinder& aFinder, platform::WindowHandle aWindow,
                        const RuleFileFacts& someFacts, const WritableCharacter& aWritable);

// Whether aRule, as the run applies it, renames aWindow of aFinder, and its
// criteria match no other window (whatever the catalogue's order).
bool takesOnly(const Rule& aRule, const unitWindowFinder::TWindowFinder& aFinder, platform::WindowHandle aWindow);

// aValue as a value line holds it: in quotes where the reader would take
// blanks or enclosing quotes off.
std::u16string ruleFileValue(std::u16string_view aValue);

// aText as a regular expression that finds exactly it (anchor it with ^ and $
// to match it whole): ASCII punctuation escaped, characters a rule file
// cannot carry as \x{...}.
std::u16string regexLiteralFor(std::u16string_view aText, const WritableCharacter& aWritable);

// Whether aText goes into a value line and reads back as it is (no line
// break, control character, or character the file's encoding lacks).
bool carriedAsIs(std::u16string_view aText, const WritableCharacter& aWritable);

// A section name made from aText for a file that already has someNames:
// odd characters and brackets dropped, short, never one of someNames (a
// second section of a name would take the first one's keys) nor the
// defaults section's.
std::u16string freeSectionName(std::u16string_view aText, const std::vector<std::u16string>& someNames,
                               const WritableCharacter& aWritable);

}  // namespace quelvane
