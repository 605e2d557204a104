// Rule processing: the rule file beside the executable, applied rule by rule.
#pragma once

#include <filesystem>

#include "platform/desktop.h"
#include "platform/ini_file.h"
#include "platform/line_writer.h"
#include "window_catalogue/window_finder.h"

namespace quelvane {

// Looks for the rule file in anApplicationDirectory and applies it.
void processRules(const std::filesystem::path& anApplicationDirectory, const unitWindowFinder::TWindowFinder& aFinder,
                  platform::Desktop& aDesktop, platform::LineWriter& anOutput);

// Applies every rule section of aRules, in file order.
void processRuleFile(const platform::IniFile& aRules, const unitWindowFinder::TWindowFinder& aFinder,
                     platform::Desktop& aDesktop, platform::LineWriter& anOutput);

}  // namespace quelvane
