// quelvane /RENAME: "call this window X" in one act. The window's section is
// written into the rule file (replacing the one an earlier /RENAME wrote for
// it), so that a keeper holds the title and a later run gives it again; and
// it takes effect at once: a running keeper reads the saved file, else the
// window is renamed as a plain run of that one section would rename it. An
// empty title forgets: the section goes, and the window gets its own title back.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"
#include "platform/line_writer.h"
#include "platform/title_prompt.h"
#include "tool/authoring/pick_window.h"
#include "tool/keeper/keeper_control.h"
#include "tool/program/program.h"

namespace quelvane {

// The comment line a section /RENAME wrote starts with: it names the window
// it was written for, so that renaming that window again replaces it.
inline constexpr std::u16string_view kRenameMark = u"; Written by quelvane /RENAME for window ";

// How /RENAME is to find its window and its title, from the arguments after /RENAME.
struct RenameArguments {
    enum class Target { picked, active, handle };
    Target target = Target::picked;
    platform::WindowHandle handle = 0;  // with Target::handle
    std::optional<std::u16string> title;  // nullopt: ask for it
    std::u16string problem;  // the "** " line for arguments that cannot be understood; empty when fine
};
RenameArguments renameArguments(const std::vector<std::u16string>& someArgumentsAfterRename);

// A window's handle as /JSON writes it ("0x1a00007"), or nullopt for a text that is none.
std::optional<platform::WindowHandle> parseWindowHandle(std::u16string_view aText);

// Renames aWindow of aDesktop to aTitle (when nullopt, the title aPrompt
// gets from the user; with no prompt, the "** " line that says so), writing
// its section into aRuleFile; aKeeper tells whether a keeper runs. Writes
// the outcome lines to anOutput; returns 0 on success, 1 on a cancel or a
// failure (nothing written, nothing renamed).
int runRename(platform::Desktop& aDesktop, platform::WindowHandle aWindow, const std::optional<std::u16string>& aTitle,
              platform::TitlePrompt* aPrompt, const std::filesystem::path& aRuleFile, const KeeperLink& aKeeper,
              platform::LineWriter& anOutput);

// Opens this platform's prompt for a title: the terminal when standard input
// is one, else a window; nullptr when there is none.
using TitlePromptOpener = std::function<std::unique_ptr<platform::TitlePrompt>()>;

// quelvane /RENAME with someArgumentsAfterRename: the banner, the window
// (picked as /PICK picks, the active one, or the one of a handle), then
// runRename with the rule file aRuleFile gives. Returns the exit status.
int runRenameCommand(const std::vector<std::u16string>& someArgumentsAfterRename, const DesktopOpener& anOpenDesktop,
                     const WindowPickerOpener& anOpenPicker, const TitlePromptOpener& anOpenPrompt,
                     const std::function<std::filesystem::path()>& aRuleFile, const KeeperLink& aKeeper,
                     platform::LineWriter& anOutput);

// The rule file /RENAME writes: the one a run reads, or, where there is none,
// the user's own (the last place looked in), which a keeper reads too.
std::filesystem::path ruleFileToWrite(const std::vector<std::filesystem::path>& someCandidates,
                                      std::optional<std::size_t> aFound);

}  // namespace quelvane
