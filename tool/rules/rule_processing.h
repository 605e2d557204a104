// Rule processing: the rule file beside the executable, applied rule by rule.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/desktop.h"
#include "platform/ini_file.h"
#include "platform/line_writer.h"
#include "tool/rules/rename_and_report.h"
#include "tool/rules/rule.h"
#include "window_catalogue/window_finder.h"

namespace quelvane {

// One window a rule renamed.
struct RenamedWindow {
    platform::WindowHandle handle = 0;
    std::uint32_t number = 1;  // its %n%
    std::u16string appTitle;   // its title as the catalogue showed it
    std::u16string written;    // the title it was given
    WindowIdentity identity;   // what it is known by
};

// What became of one rule section.
struct RuleOutcome {
    Rule rule;
    std::vector<RenamedWindow> renamed;              // each window that got "-- Success", in order
    std::vector<platform::WindowHandle> refused;     // each window that refused its new title
    std::vector<platform::WindowHandle> elevated;    // those of them whose program has more rights
};

// Opens the rule file aRuleFile and applies it, or says why it cannot.
void processRules(const std::filesystem::path& aRuleFile, const unitWindowFinder::TWindowFinder& aFinder,
                  platform::Desktop& aDesktop, platform::LineWriter& anOutput);

// The rules of every rule section of aRules, in file order (the defaults
// section is none), their regular expressions within one budget for the file.
std::vector<Rule> readRules(const platform::IniFile& aRules);

// The same rules handed to aVisit one at a time, each read only when the one
// before it is done with: a file of millions of sections costs one rule at a
// time, not all of them at once.
void forEachRule(const platform::IniFile& aRules, const std::function<void(Rule&&)>& aVisit);

// The windows aRule renames: the first match it tells apart from every other
// window (getWindowToldApart), or with windows=all every match; with
// hidden=skip, of the shown windows alone. None for a rule with a problem.
std::vector<const unitWindowFinder::TWindowRec*> windowsFor(const Rule& aRule,
                                                             const unitWindowFinder::TWindowFinder& aFinder);

// Whether aRule, not limited to shown windows, renames a hidden window while
// shown windows match it too: most likely not what was meant.
bool takesHiddenBesideShown(const Rule& aRule, const unitWindowFinder::TWindowFinder& aFinder);

// Applies every rule section of aRules, in file order: for each, "Processing "
// and its name, then its outcome line. Returns the outcomes in the same order
// (for a caller that wants them; a plain run keeps none, see processRules).
std::vector<RuleOutcome> processRuleFile(const platform::IniFile& aRules,
                                         const unitWindowFinder::TWindowFinder& aFinder, platform::Desktop& aDesktop,
                                         platform::LineWriter& anOutput);

// The %n% a window keeps when a rule of every window renames it again (the
// keeper reading an unchanged rule again): while it is the window it was.
struct KeptNumber {
    WindowIdentity identity;
    std::uint32_t number = 1;
};
using KeptNumbers = std::unordered_map<platform::WindowHandle, KeptNumber>;

// Applies aRule to the first window of aFinder that it matches, or with
// windows=all to every window it matches, and writes its lines: "Processing "
// and its name, then one outcome line per window (or the one line that says
// why there was none). A window of someKept keeps its number; the others
// take the lowest numbers none of those has, in the catalogue's order.
// aNamingWindows: each success names its window and the change (the keeper's lines).
RuleOutcome applyRule(Rule aRule, const unitWindowFinder::TWindowFinder& aFinder, platform::Desktop& aDesktop,
                      platform::LineWriter& anOutput, const KeptNumbers& someKept = {}, bool aNamingWindows = false);

}  // namespace quelvane
