// "Rename a window…" of quelvanew.exe's menu and its keyboard shortcut: the
// window picked (or the one active when the shortcut was pressed), then the
// title dialog, then what quelvane /RENAME does with a keeper running: the
// window's section written whole into the rule file, which this keeper reads
// and so holds the new title. It runs on a thread of its own, so that the
// keeper keeps its titles while the user picks and types; its lines go to
// the keeper's log. While an editor the keeper opened has the rule file,
// nothing is written: that editor's next save would drop the section.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/rule_file_editors.h"
#include "tool/authoring/tray_task_win32.h"

namespace quelvane {

// The log's line for a pick the user cancelled (Escape, a right click).
inline constexpr std::u16string_view kRenamerCancelled = u"-- Rename a window: cancelled, no window picked";

class WindowRenamer {
public:
    // aRuleFile: the file to write, as it is at the moment of the rename.
    // aLog takes every line (from the renaming thread).
    WindowRenamer(std::function<std::filesystem::path()> aRuleFile, platform::win32::RuleFileEditors& anEditors,
                  std::function<void(std::u16string)> aLog)
        : fRuleFile(std::move(aRuleFile)), fEditors(anEditors), fLog(std::move(aLog)) {}
    WindowRenamer(const WindowRenamer&) = delete;
    WindowRenamer& operator=(const WindowRenamer&) = delete;

    // Starts a rename of a window the user picks, or of aWindow; false while
    // one is under way.
    bool startWithPick() { return start(std::nullopt); }
    bool startWith(HWND aWindow) { return start(aWindow); }

private:
    bool start(std::optional<HWND> aWindow) {
        return fTask.start([this, aWindow] { run(aWindow); });
    }
    void run(std::optional<HWND> aWindow);
    void rename(std::optional<HWND> aWindow, const std::filesystem::path& aRuleFile);

    std::function<std::filesystem::path()> fRuleFile;
    platform::win32::RuleFileEditors& fEditors;
    std::function<void(std::u16string)> fLog;
    // Last, so that a job under way, which uses the members above, is ended
    // (as cancelled) and waited for before they go.
    TrayTask fTask;
};

}  // namespace quelvane
