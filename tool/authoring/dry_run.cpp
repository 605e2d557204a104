#include "tool/authoring/dry_run.h"

#include "tool/rules/display_text.h"
#include "tool/rules/placeholder_format.h"
#include "tool/rules/rename_and_report.h"

namespace quelvane {

platform::SetTitleResult DryRunDesktop::setWindowText(platform::WindowHandle aHandle, const std::u16string& aText) {
    if (!fDesktop.windowFacts(aHandle)) return fDesktop.windowGone();
    fRename = Rename{aHandle, aText};
    return platform::SetTitleResult::ok();
}

WouldRenameWriter::WouldRenameWriter(DryRunDesktop& aDesktop, const unitWindowFinder::TWindowFinder& aFinder,
                                     platform::LineWriter& anOutput)
    : fDesktop(aDesktop), fOutput(anOutput) {
    for (const unitWindowFinder::TWindowRec* window : aFinder.getWindows(unitWindowFinder::TWindowCriteria{})) {
        fWindows.emplace(window->currentHandle(), window);
    }
}

void WouldRenameWriter::writeLine(std::u16string_view aLine) {
    const std::optional<DryRunDesktop::Rename> rename = fDesktop.takeRename();
    if (aLine != kSuccessLine || !rename) {
        fOutput.writeLine(aLine);
        return;
    }
    const auto window = fWindows.find(rename->handle);
    // Only a catalogued window is ever renamed: never missing.
    fOutput.writeLine(window == fWindows.end() ? std::u16string(aLine) : wouldRenameLine(*window->second, rename->title));
}

std::u16string wouldRenameLine(const unitWindowFinder::TWindowRec& aWindow, std::u16string_view aNewTitle) {
    return formatPlaceholders(u"-- Would rename [%s] - %s - {%s} to '%s'",
                              {displayText(aWindow.exeName()), displayText(aWindow.windowTitle()),
                               displayText(aWindow.windowClass()), displayText(aNewTitle)});
}

}  // namespace quelvane
