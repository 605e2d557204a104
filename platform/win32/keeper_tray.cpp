#include "platform/win32/keeper_tray.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/portable/commented_rules.h"
#include "platform/win32/last_error.h"
#include "platform/win32/resource_ids.h"

namespace platform::win32 {
namespace {

constexpr UINT kIconMessage = WM_APP + 1;
// lParam: a line for the log, made with new, from another thread.
constexpr UINT kLogLineMessage = WM_APP + 2;
constexpr UINT_PTR kRetryTimer = 1;
constexpr int kRenameHotkeyId = 1;

// The sample rules carried as a resource, as they are in the sources.
std::string_view sampleRulesResource() {
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(QUELVANE_SAMPLE_RULES), MAKEINTRESOURCEW(10));
    const HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) return {};
    return {static_cast<const char*>(bytes), SizeofResource(module, found)};
}

void tellUser(const std::wstring& aText) { MessageBoxW(nullptr, aText.c_str(), L"quelvane", MB_OK | MB_ICONWARNING); }

}  // namespace

std::filesystem::path keeperLogFile() {
    std::filesystem::path base;
    if (const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0)) {
        std::wstring value(length, L'\0');
        value.resize(GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), length));
        base = value;
    }
    if (base.empty() || !base.is_absolute()) {
        PWSTR known = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known))) base = known;
        CoTaskMemFree(known);
    }
    return base / L"quelvane" / L"quelvane.log";
}

bool openInShell(const std::filesystem::path& aFile, const wchar_t* aVerb) {
    const auto started = [](HINSTANCE aResult) { return reinterpret_cast<INT_PTR>(aResult) > 32; };
    if (started(ShellExecuteW(nullptr, aVerb, aFile.c_str(), nullptr, nullptr, SW_SHOWNORMAL))) return true;
    if (started(ShellExecuteW(nullptr, L"open", aFile.c_str(), nullptr, nullptr, SW_SHOWNORMAL))) return true;
    const std::wstring quoted = L"\"" + aFile.wstring() + L"\"";
    return started(ShellExecuteW(nullptr, L"open", L"notepad.exe", quoted.c_str(), nullptr, SW_SHOWNORMAL));
}

void writeSampleRules(const std::filesystem::path& aFile) {
    const std::string_view sample = sampleRulesResource();
    if (sample.empty()) throw std::system_error(ENOENT, std::generic_category(), "no sample rules in the program");
    std::string text;
    for (const char character : withRulesCommentedOut(sample)) {
        if (character == '\n') text += '\r';
        text += character;
    }
    std::error_code madeNot;
    std::filesystem::create_directories(aFile.parent_path(), madeNot);
    std::ofstream file(aFile, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.flush();
    if (!file) throw std::system_error(errno, std::generic_category(), "cannot write " + aFile.string());
}

KeeperTray::KeeperTray(KeeperWindow& aWindow, KeeperFiles someFiles, RuleFileEditors& anEditors)
    : fWindow(aWindow),
      fFiles(std::move(someFiles)),
      fIcon(aWindow.handle(), kIconMessage),
      fTaskbarCreated(RegisterWindowMessageW(L"TaskbarCreated")),
      fEditors(anEditors) {
    fWindow.setListener(this);
    addIcon();
}

KeeperTray::~KeeperTray() {
    KillTimer(fWindow.handle(), kRetryTimer);
    if (fHotkey) UnregisterHotKey(fWindow.handle(), kRenameHotkeyId);
    fWindow.setListener(nullptr);
    // Lines posted and not yet taken are freed with them.
    MSG message;
    while (PeekMessageW(&message, fWindow.handle(), kLogLineMessage, kLogLineMessage, PM_REMOVE)) {
        delete reinterpret_cast<std::u16string*>(message.lParam);
    }
}

bool KeeperTray::setHotkey(const TrayHotkey& aHotkey, DWORD& anError) {
    if (fHotkey) UnregisterHotKey(fWindow.handle(), kRenameHotkeyId);
    fHotkey.reset();
    if (!RegisterHotKey(fWindow.handle(), kRenameHotkeyId, aHotkey.modifiers | MOD_NOREPEAT, aHotkey.key)) {
        anError = GetLastError();
        return false;
    }
    fHotkey = aHotkey;
    return true;
}

void KeeperTray::postLogLine(std::u16string aLine) const {
    auto* line = new std::u16string(std::move(aLine));
    if (!PostMessageW(fWindow.handle(), kLogLineMessage, 0, reinterpret_cast<LPARAM>(line))) delete line;
}

void KeeperTray::addIcon() {
    if (fIcon.add()) {
        KillTimer(fWindow.handle(), kRetryTimer);
        return;
    }
    // No taskbar yet: it announces itself with TaskbarCreated when it
    // comes, but a keeper started before it may hear nothing.
    if (fRetriesLeft-- > 0) SetTimer(fWindow.handle(), kRetryTimer, kRetryMilliseconds, nullptr);
}

std::optional<LRESULT> KeeperTray::onMessage(UINT aMessage, WPARAM aWParam, LPARAM anLParam) {
    if (aMessage == fTaskbarCreated) {
        fRetriesLeft = kRetries;
        addIcon();
        return 0;
    }
    switch (aMessage) {
    case WM_HOTKEY:
        if (aWParam != kRenameHotkeyId) return std::nullopt;
        // The window active as the keys were pressed: the menu never came between.
        if (fRenameWindow) fRenameWindow(GetForegroundWindow());
        return 0;
    case kLogLineMessage: {
        const std::unique_ptr<std::u16string> line(reinterpret_cast<std::u16string*>(anLParam));
        if (fLog) fLog(*line);
        return 0;
    }
    case WM_TIMER:
        if (aWParam != kRetryTimer) return std::nullopt;
        KillTimer(fWindow.handle(), kRetryTimer);
        addIcon();
        return 0;
    case kIconMessage:
        switch (LOWORD(anLParam)) {
        case WM_CONTEXTMENU:
        case WM_RBUTTONUP:
            showMenu();
            break;
        case WM_LBUTTONDBLCLK:
            openLog();
            break;
        default:
            break;
        }
        return 0;
    case WM_COMMAND:
        if (HIWORD(aWParam) != 0) return std::nullopt;
        command(LOWORD(aWParam));
        return 0;
    default:
        return std::nullopt;
    }
}

void KeeperTray::showMenu() {
    const HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    AppendMenuW(menu, MF_STRING, fPaused ? kMenuResume : kMenuPause, fPaused ? L"&Resume" : L"&Pause");
    AppendMenuW(menu, MF_STRING, kMenuReload, L"Re&load rules");
    AppendMenuW(menu, MF_STRING, kMenuEditRules, L"&Edit rules");
    if (fRenamePicked) {
        const std::wstring rename = L"Re&name a window\u2026" + (fHotkey ? L"\t" + fHotkey->text : L"");
        AppendMenuW(menu, MF_STRING, kMenuRename, rename.c_str());
    }
    if (fAddRule) AppendMenuW(menu, MF_STRING, kMenuAddRule, L"&Add a rule for a window\u2026");
    AppendMenuW(menu, MF_STRING, kMenuOpenLog, L"Open &log");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kMenuExit, L"E&xit");
    POINT at{};
    GetCursorPos(&at);
    // The menu closes when the user clicks elsewhere only if its owner is
    // in the foreground.
    SetForegroundWindow(fWindow.handle());
    TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, 0, fWindow.handle(), nullptr);
    PostMessageW(fWindow.handle(), WM_NULL, 0, 0);
    DestroyMenu(menu);
}

void KeeperTray::command(UINT anItem) {
    switch (anItem) {
    case kMenuPause:
        fPaused = true;
        fWindow.queue(KeeperCommand::pause);
        break;
    case kMenuResume:
        fPaused = false;
        fWindow.queue(KeeperCommand::resume);
        break;
    case kMenuReload:
        fWindow.queue(KeeperCommand::reload);
        break;
    case kMenuEditRules:
        editRules();
        break;
    case kMenuOpenLog:
        openLog();
        break;
    case kMenuAddRule:
        if (fAddRule) fAddRule();
        break;
    case kMenuRename:
        if (fRenamePicked) fRenamePicked();
        break;
    case kMenuExit:
        fWindow.queueStop(u"the menu's Exit");
        break;
    default:
        break;
    }
}

void KeeperTray::editRules() {
    const std::filesystem::path ruleFile = fFiles.ruleFile();
    std::error_code error;
    if (!std::filesystem::exists(ruleFile, error)) {
        try {
            writeSampleRules(ruleFile);
        } catch (const std::system_error&) {
            tellUser(L"The rule file could not be made from the sample:\n" + ruleFile.wstring());
            return;
        }
    }
    if (!fEditors.open(ruleFile, L"edit")) tellUser(L"No editor could be started for\n" + ruleFile.wstring());
}

void KeeperTray::openLog() {
    if (!openInShell(fFiles.logFile, L"open")) tellUser(L"No program could be started for\n" + fFiles.logFile.wstring());
}

}  // namespace platform::win32
