#include "tool/authoring/rule_adder_win32.h"

#include <exception>
#include <memory>
#include <optional>

#include "platform/desktop_selection.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "platform/replace_file.h"
#include "platform/rule_file_text.h"
#include "platform/text_encoding.h"
#include "platform/win32/keeper_tray.h"
#include "platform/win32/pick_prompt_window.h"
#include "platform/win32/win32_window_picker.h"
#include "tool/authoring/pick_window.h"
#include "tool/authoring/rule_file_edit.h"

namespace quelvane {

void RuleAdder::run() {
    const std::filesystem::path ruleFile = fRuleFile();
    try {
        addTo(ruleFile);
    } catch (const std::exception& anError) {
        const std::u16string reason = platform::fromUtf8(anError.what());
        fLog(u"** No rule could be added to " + platform::displayPath(ruleFile) + u" - " + reason);
        tellTrayUser(L"No rule could be added to\n" + ruleFile.wstring() + L"\n" + wideText(reason));
    }
}

void RuleAdder::addTo(const std::filesystem::path& aRuleFile) {
    platform::win32::Win32WindowPicker picker;
    // Shown once the mouse and the keyboard are watched, gone once the pick ends.
    std::optional<platform::win32::PickPromptWindow> prompt;
    const platform::PickedWindow picked = picker.pick(kPickLimit, [&prompt] { prompt.emplace(kPickPrompt); });
    prompt.reset();
    if (const std::u16string problem = pickProblem(picked); !problem.empty()) {
        // A cancel is the user's own act: the log says so, no box.
        if (picked.outcome == platform::PickedWindow::Outcome::cancelled) {
            fLog(std::u16string(kRuleAdderCancelled));
            return;
        }
        fLog(u"** Add a rule for a window: " + problem.substr(3));
        tellTrayUser(wideText(problem));
        return;
    }
    if (fEditors.isOpen(aRuleFile)) {
        const std::u16string shown = platform::displayPath(aRuleFile);
        fLog(u"** No rule added: " + shown + u" is open in the editor; save and close it first");
        fEditors.open(aRuleFile, L"edit");
        tellTrayUser(L"The rule file is open in the editor:\n" + aRuleFile.wstring() +
                     L"\nSave and close it, then add the rule again; the editor's next save would drop it.");
        return;
    }
    const std::unique_ptr<platform::Desktop> desktop = platform::openDesktop();
    std::error_code absent;
    const bool exists = std::filesystem::exists(aRuleFile, absent);
    // The file as it is, every byte kept: the section goes after its end,
    // in its own encoding and line endings, and the whole file is written
    // under another name and renamed into place, so a keeper never reads half.
    const RuleFileEdit file(exists ? platform::readIniFileBytes(aRuleFile) : std::string());
    const platform::RuleFileEncoding encoding = file.encoding();
    const PickedSection section = sectionForWindow(
        *desktop, picked.window, readRuleFileFacts(exists ? std::optional(aRuleFile) : std::nullopt),
        [encoding](std::u16string_view aCharacter) { return platform::carriedInEncoding(aCharacter, encoding); });
    if (!section.problem.empty()) {
        fLog(u"** Add a rule for a window: " + section.problem.substr(section.problem.starts_with(u"** ") ? 3 : 0));
        tellTrayUser(wideText(section.problem));
        return;
    }
    if (!exists) std::filesystem::create_directories(aRuleFile.parent_path(), absent);
    platform::replaceFileWhole(aRuleFile, file.appended(section.lines));
    fLog(u"-- A rule for the picked window was added to " + platform::displayPath(aRuleFile));
    if (!fEditors.open(aRuleFile, L"edit")) tellTrayUser(L"No editor could be started for\n" + aRuleFile.wstring());
}

}  // namespace quelvane
