// The keeper's icon in the notification area and its menu: Pause or
// Resume, Reload rules, Edit rules, Open log, Exit. The commands for the
// watch queue up on the keeper's window; editing and the log are opened here.
// The icon comes back when the taskbar restarts, and while there is no
// taskbar yet (early at logon) adding it is tried again for a while.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/keeper_window.h"
#include "platform/win32/notification_icon.h"
#include "platform/win32/rule_file_editors.h"

namespace platform::win32 {

// The menu's commands, as WM_COMMAND identifiers on the keeper's window.
enum KeeperMenuItem : UINT {
    kMenuPause = 101,
    kMenuResume,
    kMenuReload,
    kMenuEditRules,
    kMenuOpenLog,
    kMenuExit,
    kMenuAddRule,
    kMenuRename,
};

// A global keyboard shortcut as RegisterHotKey takes it (MOD_ bits and a
// virtual-key code), and as the menu shows it.
struct TrayHotkey {
    UINT modifiers = 0;
    UINT key = 0;
    std::wstring text;
};

struct KeeperFiles {
    // The rule file Edit rules opens, as it is at the moment: the one a run
    // reads, or where the user's own is made when there is none.
    std::function<std::filesystem::path()> ruleFile;
    std::filesystem::path logFile;
};

class KeeperTray final : public KeeperWindow::Listener {
public:
    // How often, and how long, adding the icon is tried while there is no taskbar.
    static constexpr UINT kRetryMilliseconds = 2000;
    static constexpr int kRetries = 150;

    // anEditors: the editors opened on the rule file, shared with whatever
    // else of the keeper opens one (it outlives the tray).
    KeeperTray(KeeperWindow& aWindow, KeeperFiles someFiles, RuleFileEditors& anEditors);
    ~KeeperTray() override;
    KeeperTray(const KeeperTray&) = delete;
    KeeperTray& operator=(const KeeperTray&) = delete;

    void setTooltip(std::u16string_view aText) { fIcon.setTooltip(aText); }
    // Whether the menu offers Resume rather than Pause...
    // ...and the icon shows the paused look.
    void setPaused(bool aPaused) {
        fPaused = aPaused;
        fIcon.showPaused(aPaused);
    }
    bool iconShown() const { return fIcon.shown(); }
    // What "Add a rule for a window..." does; the menu offers it once set.
    void setRuleAdder(std::function<void()> anAddRule) { fAddRule = std::move(anAddRule); }
    // What "Rename a window..." does (aPickAndRename), and what its shortcut
    // does with the window that was active when it was pressed.
    void setRenamer(std::function<void()> aPickAndRename, std::function<void(HWND)> aRenameWindow) {
        fRenamePicked = std::move(aPickAndRename);
        fRenameWindow = std::move(aRenameWindow);
    }
    // Registers aHotkey for the keeper's window (the one before goes);
    // false, with the system's reason in anError, when another program has it.
    bool setHotkey(const TrayHotkey& aHotkey, DWORD& anError);
    void showNotice(std::u16string_view aText) { fIcon.showNotice(aText); }
    // Where lines for the keeper's log go; postLogLine() may be called from
    // any thread: the line is written on the tray's.
    void setLog(std::function<void(std::u16string_view)> aLog) { fLog = std::move(aLog); }
    void postLogLine(std::u16string aLine) const;

    std::optional<LRESULT> onMessage(UINT aMessage, WPARAM aWParam, LPARAM anLParam) override;

private:
    void addIcon();
    void showMenu();
    void command(UINT anItem);
    void editRules();
    void openLog();

    KeeperWindow& fWindow;
    KeeperFiles fFiles;
    NotificationIcon fIcon;
    UINT fTaskbarCreated;
    int fRetriesLeft = kRetries;
    bool fPaused = false;
    std::function<void()> fAddRule;
    std::function<void()> fRenamePicked;
    std::function<void(HWND)> fRenameWindow;
    std::optional<TrayHotkey> fHotkey;  // while registered
    RuleFileEditors& fEditors;
    std::function<void(std::u16string_view)> fLog;
};

// Opens aFile as the user's shell does for aVerb ("edit", "open"), falling
// back to "open" and then to Notepad; false when none of them started.
bool openInShell(const std::filesystem::path& aFile, const wchar_t* aVerb);

// %LOCALAPPDATA%\quelvane\quelvane.log: the log of a keeper without a console.
std::filesystem::path keeperLogFile();

// Writes the sample rule file the program carries to aFile (its directory
// made when missing), every rule commented out (lines ended by CR LF);
// throws std::system_error when it cannot.
void writeSampleRules(const std::filesystem::path& aFile);

}  // namespace platform::win32
