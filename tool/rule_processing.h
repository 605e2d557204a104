// Rule processing: the rule file beside the executable, applied rule by rule.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/desktop.h"
#include "platform/ini_file.h"
#include "platform/line_writer.h"
#include "tool/rule.h"
#include "window_catalogue/window_finder.h"

namespace quelvane {

// What became of one rule section.
struct RuleOutcome {
    Rule rule;
    // Set only when it wrote "-- Success": the window it renamed, or for a
    // rule of every window, the first (numbered 1).
    std::optional<platform::WindowHandle> renamed;
};

// "** Failed to set title - Last Error 0x" and the code in 8 hexadecimal digits.
std::u16string setTitleFailureLine(std::uint32_t anErrorCode);

// Looks for the rule file in anApplicationDirectory and applies it.
void processRules(const std::filesystem::path& anApplicationDirectory, const unitWindowFinder::TWindowFinder& aFinder,
                  platform::Desktop& aDesktop, platform::LineWriter& anOutput);

// Applies every rule section of aRules, in file order: for each, "Processing "
// and its name, then its outcome line. Returns the outcomes in the same order.
std::vector<RuleOutcome> processRuleFile(const platform::IniFile& aRules,
                                         const unitWindowFinder::TWindowFinder& aFinder, platform::Desktop& aDesktop,
                                         platform::LineWriter& anOutput);

// Applies aRule to the first window of aFinder that it matches, or with
// windows=all to every window it matches, and writes one outcome line per
// window (or the one line that says why there was none). Returns the window
// it renamed first, if it did.
std::optional<platform::WindowHandle> applyRule(const Rule& aRule, const unitWindowFinder::TWindowFinder& aFinder,
                                                platform::Desktop& aDesktop, platform::LineWriter& anOutput);

}  // namespace quelvane
