// /PICK: the user points at a window and gets a rule section for it. The
// section alone goes to standard output, so that `quelvane /PICK >>
// quelvane.ini` adds it; the prompt and what went wrong go elsewhere.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"
#include "platform/line_writer.h"
#include "platform/window_picker.h"
#include "tool/authoring/pick_section.h"
#include "tool/program/program.h"

namespace quelvane {

inline constexpr std::u16string_view kPickPrompt = u"Click the window to pick; Escape or a right click cancels";
// How long a pick waits for the click.
inline constexpr std::chrono::seconds kPickLimit{60};

// What a rule file holds that a new section must know (see RuleFileFacts);
// nothing for a file that is not there or cannot be read.
RuleFileFacts readRuleFileFacts(const std::optional<std::filesystem::path>& aRuleFile);

// The section for aWindow, read from aDesktop now, or the "** " line that
// says why a rule cannot take that window.
struct PickedSection {
    std::vector<std::u16string> lines;  // empty when there is a problem
    std::u16string problem;
};
PickedSection sectionForWindow(platform::Desktop& aDesktop, platform::WindowHandle aWindow,
                               const RuleFileFacts& someFacts, const WritableCharacter& aWritable);

// What a pick's wait came to, as the "** " line that says so; empty for a picked window.
std::u16string pickProblem(const platform::PickedWindow& aPick);

using WindowPickerOpener = std::function<platform::WindowPicker&()>;

// Runs /PICK: the prompt to aProgress once the picker waits, then the
// section for the window picked to aSection, or the reason there is none to
// aProgress. Names already used in aRuleFile (when it is there) are not
// used again. Returns the exit status: 0 with a section, else 1.
int runPick(const DesktopOpener& anOpenDesktop, const WindowPickerOpener& anOpenPicker,
            const std::optional<std::filesystem::path>& aRuleFile, const WritableCharacter& aWritable,
            platform::LineWriter& aSection, platform::LineWriter& aProgress);

}  // namespace quelvane
