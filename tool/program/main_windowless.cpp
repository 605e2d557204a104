// quelvanew.exe: quelvane's keeper without a console, for the Startup folder
// and logon tasks. Started with no option or /WATCH it keeps titles, its
// lines going to %LOCALAPPDATA%\quelvane\quelvane.log, with an icon in the
// notification area; it never makes or borrows a console. /? shows the help
// in a message box; for anything else it says to use quelvane.exe.
#include <windows.h>
#include <objbase.h>

#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/desktop_selection.h"
#include "platform/executable_path.h"
#include "platform/error_text.h"
#include "platform/file_system.h"
#include "platform/log_file_writer.h"
#include "platform/text_encoding.h"
#include "platform/win32/keeper_tray.h"
#include "platform/win32/keeper_window.h"
#include "platform/win32/rule_file_editors.h"
#include "platform/win32/wide_text.h"
#include "tool/program/help.h"
#include "tool/keeper/keeper_control.h"
#include "tool/keeper/keeper_status.h"
#include "tool/authoring/pick_window.h"
#include "tool/program/program.h"
#include "tool/authoring/rule_adder_win32.h"
#include "tool/authoring/window_renamer_win32.h"
#include "tool/keeper/keeper_hotkey.h"
#include "tool/rules/rule_file_location.h"

namespace {

using platform::win32::toWide;

void showMessage(const std::u16string& aText, UINT anIcon) {
    MessageBoxW(nullptr, toWide(aText).c_str(), L"quelvane", MB_OK | anIcon);
}

// quelvanew.exe's own option, which the Startup shortcut carries:
// /HOTKEY KEYS (KEYS such as Ctrl+Alt+Shift+T, or off), taken out of the
// arguments before the modes are read.
struct WindowlessOptions {
    std::vector<std::u16string> rest;
    std::optional<quelvane::KeeperHotkey> hotkey = quelvane::kDefaultKeeperHotkey;
    std::u16string problem;
};

WindowlessOptions windowlessOptions(const std::vector<std::u16string>& someArguments) {
    WindowlessOptions options;
    for (std::size_t i = 0; i < someArguments.size(); ++i) {
        std::u16string upper = someArguments[i];
        for (char16_t& character : upper) {
            if (character >= u'a' && character <= u'z') character = static_cast<char16_t>(character - 32);
        }
        if (upper != u"/HOTKEY") {
            options.rest.push_back(someArguments[i]);
            continue;
        }
        if (i + 1 == someArguments.size()) {
            options.problem = u"** /HOTKEY needs the shortcut after it, such as /HOTKEY Ctrl+Alt+Shift+T, or /HOTKEY off";
            return options;
        }
        const quelvane::KeeperHotkeyChoice choice = quelvane::parseKeeperHotkey(someArguments[++i]);
        if (!choice.problem.empty()) {
            options.problem = choice.problem;
            return options;
        }
        options.hotkey = choice.hotkey;
    }
    return options;
}

std::u16string joined(const std::vector<std::u16string>& someLines) {
    std::u16string text;
    for (const std::u16string& line : someLines) text += line + u"\n";
    return text;
}

// The shortcut of "Rename a window...", registered for the keeper's window;
// one taken by another program gets a line in the log and a balloon, and the
// keeper runs on without it.
void registerRenameHotkey(platform::win32::KeeperTray& aTray, const std::optional<quelvane::KeeperHotkey>& aHotkey,
                          platform::LineWriter& aLog) {
    if (!aHotkey) return;
    const std::u16string text = quelvane::keeperHotkeyText(*aHotkey);
    DWORD error = 0;
    if (aTray.setHotkey({aHotkey->modifiers, aHotkey->key, toWide(text)}, error)) return;
    aLog.writeLine(u"** The shortcut " + text + u" of Rename a window is taken by another program - " +
                   platform::errorText(std::system_error(static_cast<int>(error), std::system_category())) +
                   u"; choose another with quelvanew.exe /HOTKEY KEYS");
    aTray.showNotice(u"The shortcut " + text + u" is taken by another program: choose another with "
                     u"quelvanew.exe /HOTKEY KEYS. Rename a window is in the menu.");
}

int keepTitles(const std::optional<quelvane::KeeperHotkey>& aHotkey) {
    platform::LogFileWriter log(platform::win32::keeperLogFile(), "\r\n");
    try {
        const std::filesystem::path executable = platform::executablePath();
        // The claim is this program's own: its window carries the icon.
        std::unique_ptr<platform::win32::Win32KeeperClaim> claim;
        quelvane::KeeperLink session;
        session.claim = [&claim]() -> std::unique_ptr<platform::KeeperClaim> {
            claim = platform::win32::claimKeeper(platform::win32::KeeperNames{});
            return claim ? std::make_unique<platform::KeeperClaim>() : nullptr;
        };
        const quelvane::WatchClaim watchClaim = quelvane::claimOrReload(session, log);
        if (!watchClaim.claim) return watchClaim.exitStatus;
        // Decided again at each use: a file made later, beside the executable
        // or the user's own, takes over, as it does for the watch.
        const std::filesystem::path directory = executable.parent_path();
        const auto ruleFileToWrite = [directory] { return quelvane::locateRuleFile(directory).fileToWrite(); };
        platform::win32::RuleFileEditors editors;
        platform::win32::KeeperTray tray(claim->window(), {ruleFileToWrite, log.file()}, editors);
        tray.setLog([&log](std::u16string_view aLine) { log.writeLine(aLine); });
        quelvane::RuleAdder ruleAdder(ruleFileToWrite, editors,
                                      [&tray](std::u16string aLine) { tray.postLogLine(std::move(aLine)); });
        // Each shows its prompt beside the pointer once its pick is ready.
        tray.setRuleAdder([&] { ruleAdder.start(); });
        quelvane::WindowRenamer renamer(ruleFileToWrite, editors,
                                        [&tray](std::u16string aLine) { tray.postLogLine(std::move(aLine)); });
        tray.setRenamer([&] { renamer.startWithPick(); }, [&](HWND aWindow) { renamer.startWith(aWindow); });
        registerRenameHotkey(tray, aHotkey, log);
        claim->window().setStateSink([&](std::size_t aRules, std::size_t aHeld, bool aPaused) {
            const quelvane::RuleFileLocation location = quelvane::locateRuleFile(directory);
            tray.setTooltip(quelvane::keeperTooltip({platform::displayPath(location.fileToWrite()), aRules, aHeld,
                                                     aPaused, !log.problem().empty(), !location.found}));
            tray.setPaused(aPaused);
        });
        claim->window().showState(0, 0, false);
        std::unique_ptr<platform::Desktop> desktop;
        const quelvane::DesktopOpener openDesktop = [&desktop]() -> platform::Desktop& {
            desktop = platform::openDesktop();
            return *desktop;
        };
        // Claimed already: the run's own claim is a formality.
        session.claim = [] { return std::make_unique<platform::KeeperClaim>(); };
        const int status = quelvane::runProgram(quelvane::ProgramMode::watch, [executable] { return executable; },
                                                openDesktop, log, session);
        claim->window().setStateSink(nullptr);
        return status;
    } catch (const std::exception& anError) {
        log.writeLine(u"quelvane: " + platform::fromUtf8(anError.what()));
        return 1;
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const WindowlessOptions options = windowlessOptions(platform::commandLineArguments(__argc, __wargv));
    if (!options.problem.empty()) {
        showMessage(options.problem, MB_ICONWARNING);
        return quelvane::kUnknownOptionStatus;
    }
    const std::vector<std::u16string>& arguments = options.rest;
    const quelvane::CommandLine commandLine = quelvane::readCommandLine(arguments);
    const quelvane::ProgramMode mode = commandLine.mode;
    if (mode == quelvane::ProgramMode::version) {
        showMessage(std::u16string(quelvane::kBanner), MB_ICONINFORMATION);
        return 0;
    }
    if (mode == quelvane::ProgramMode::help) {
        std::u16string help = joined({std::u16string(quelvane::kBanner)});
        try {
            const std::filesystem::path directory = platform::executablePath().parent_path();
            help += joined(quelvane::helpLines(quelvane::locateRuleFile(directory), directory));
        } catch (const std::exception&) {
            help += u"\n";
        }
        showMessage(help, MB_ICONINFORMATION);
        return 0;
    }
    if (mode == quelvane::ProgramMode::unknown) {
        showMessage(std::u16string(quelvane::kUnknownOptionLine) + u"\n" + commandLine.notUnderstood,
                    MB_ICONWARNING);
        return quelvane::kUnknownOptionStatus;
    }
    if (mode != quelvane::ProgramMode::rules && mode != quelvane::ProgramMode::watch) {
        showMessage(u"quelvanew.exe keeps titles without a console: start it with no option or /WATCH.\n"
                    u"For " + arguments.front() + u" use quelvane.exe, in a console.",
                    MB_ICONWARNING);
        return 1;
    }
    // The shell's verbs (Edit rules, Open log) may use COM.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const int status = keepTitles(options.hotkey);
    if (SUCCEEDED(com)) CoUninitialize();
    return status;
}
