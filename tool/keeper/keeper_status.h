// What a keeper shows of itself where it has no console: the tooltip of its
// icon in the notification area.
#pragma once

#include <cstddef>
#include <string>

namespace quelvane {

struct KeeperStatus {
    std::u16string ruleFile;  // as shown to the user
    std::size_t rules = 0;    // rule sections that can work
    std::size_t held = 0;     // windows held now
    bool paused = false;
    bool logUnwritable = false;
    bool ruleFileMissing = false;  // ruleFile is where Edit rules would make it
};

// The most a notification-area tooltip holds.
inline constexpr std::size_t kTooltipLength = 127;

// For example "quelvane - keeping titles", "3 rules, 2 windows held" (or,
// with no rule file, "No rule file yet: Edit rules makes"), and the rule file,
// one a line; the rule file's path loses its middle, never its
// start (the drive or home) nor its name, when all would not fit in
// kTooltipLength characters: "C:\Users\...\quelvane\quelvane.ini".
std::u16string keeperTooltip(const KeeperStatus& aStatus);

}  // namespace quelvane
