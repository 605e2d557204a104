// "Add a rule for a window..." of quelvanew.exe's menu: the user picks a
// window, its section goes to the end of the rule file (made when missing),
// and the file opens in the editor, as "Edit rules" opens it. The pick waits
// on a thread of its own, with the hooks it needs, so that the keeper keeps
// its titles meanwhile; the new section's settitle is the window's title,
// so the keeper, reading the saved file, changes nothing. While an editor the
// keeper opened has the file, nothing is written: that editor's next save
// would drop the new section.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/win32/rule_file_editors.h"
#include "tool/authoring/tray_task_win32.h"

namespace quelvane {

// The log's line for a pick the user cancelled (Escape, a right click).
inline constexpr std::u16string_view kRuleAdderCancelled = u"-- Add a rule for a window: cancelled, no window picked";

class RuleAdder {
public:
    // aRuleFile: the file to add to, as it is at the moment of the pick.
    // aLog takes the outcome's line (a cancel too), from the pick's thread.
    RuleAdder(std::function<std::filesystem::path()> aRuleFile, platform::win32::RuleFileEditors& anEditors,
              std::function<void(std::u16string)> aLog)
        : fRuleFile(std::move(aRuleFile)), fEditors(anEditors), fLog(std::move(aLog)) {}
    RuleAdder(const RuleAdder&) = delete;
    RuleAdder& operator=(const RuleAdder&) = delete;

    // Starts a pick; false while one is under way.
    bool start() {
        return fTask.start([this] { run(); });
    }

private:
    void run();
    void addTo(const std::filesystem::path& aRuleFile);

    std::function<std::filesystem::path()> fRuleFile;
    platform::win32::RuleFileEditors& fEditors;
    std::function<void(std::u16string)> fLog;
    // Last, so that a job under way, which uses the members above, is ended
    // (as cancelled) and waited for before they go.
    TrayTask fTask;
};

}  // namespace quelvane
