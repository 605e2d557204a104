#include "tool/authoring/window_renamer_win32.h"

#include <exception>
#include <memory>
#include <optional>

#include "platform/desktop_selection.h"
#include "platform/file_system.h"
#include "platform/line_writer.h"
#include "platform/text_encoding.h"
#include "platform/title_prompt.h"
#include "platform/win32/pick_prompt_window.h"
#include "platform/win32/win32_window_picker.h"
#include "tool/authoring/pick_window.h"
#include "tool/authoring/rename_window.h"
#include "tool/keeper/keeper_control.h"

namespace quelvane {
namespace {

// The rename's lines, each to the log as it comes; the last problem kept
// for the box the user sees.
class LogLines final : public platform::LineWriter {
public:
    explicit LogLines(const std::function<void(std::u16string)>& aLog) : fLog(aLog) {}
    void writeLine(std::u16string_view aLine) override {
        if (aLine.starts_with(u"** ")) fLastProblem = aLine.substr(3);
        fLog(std::u16string(aLine));
    }
    const std::u16string& lastProblem() const { return fLastProblem; }

private:
    const std::function<void(std::u16string)>& fLog;
    std::u16string fLastProblem;
};

}  // namespace

void WindowRenamer::run(std::optional<HWND> aWindow) {
    const std::filesystem::path ruleFile = fRuleFile();
    try {
        rename(aWindow, ruleFile);
    } catch (const std::exception& anError) {
        const std::u16string reason = platform::fromUtf8(anError.what());
        fLog(u"** Rename a window: " + reason);
        tellTrayUser(L"The window could not be renamed:\n" + wideText(reason));
    }
}

void WindowRenamer::rename(std::optional<HWND> aWindow, const std::filesystem::path& aRuleFile) {
    platform::WindowHandle window = 0;
    if (aWindow) {
        window = reinterpret_cast<platform::WindowHandle>(*aWindow);
    } else {
        platform::win32::Win32WindowPicker picker;
        // Shown once the mouse and the keyboard are watched, gone once the pick ends.
        std::optional<platform::win32::PickPromptWindow> prompt;
        const platform::PickedWindow picked = picker.pick(kPickLimit, [&prompt] { prompt.emplace(kPickPrompt); });
        prompt.reset();
        if (picked.outcome == platform::PickedWindow::Outcome::cancelled) {
            fLog(std::u16string(kRenamerCancelled));
            return;
        }
        if (const std::u16string problem = pickProblem(picked); !problem.empty()) {
            fLog(u"** Rename a window: " + problem.substr(3));
            tellTrayUser(wideText(problem.substr(3)));
            return;
        }
        window = picked.window;
    }
    if (fEditors.isOpen(aRuleFile)) {
        fLog(u"** Nothing renamed: " + platform::displayPath(aRuleFile) + u" is open in the editor; save and close it first");
        fEditors.open(aRuleFile, L"edit");
        tellTrayUser(L"The rule file is open in the editor:\n" + aRuleFile.wstring() +
                     L"\nSave and close it, then rename the window again; the editor's next save would drop "
                     L"the new section.");
        return;
    }
    const std::unique_ptr<platform::Desktop> desktop = platform::openDesktop();
    const std::unique_ptr<platform::TitlePrompt> prompt = platform::openTitlePrompt();
    // This keeper runs: the section written, it reads the saved file and holds the title.
    KeeperLink thisKeeper;
    thisKeeper.claim = []() -> std::unique_ptr<platform::KeeperClaim> { return nullptr; };
    LogLines lines(fLog);
    const int status = runRename(*desktop, window, std::nullopt, prompt.get(), aRuleFile, thisKeeper, lines);
    // A cancel in the dialog is the user's own act: the log says so, no box.
    if (status != 0 && !lines.lastProblem().empty() && !lines.lastProblem().starts_with(u"Cancelled")) {
        tellTrayUser(wideText(lines.lastProblem()));
    }
}

}  // namespace quelvane
