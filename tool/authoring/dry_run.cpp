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
    : fDesktop(aDesktop), fFinder(aFinder), fOutput(anOutput) {
    for (const unitWindowFinder::TWindowRec* window : aFinder.getWindows(unitWindowFinder::TWindowCriteria{})) {
        fWindows.emplace(window->currentHandle(), Renamable{window, true});
    }
    for (std::int32_t i = 0; i < aFinder.count(); ++i) {
        fWindows.at(aFinder.getItem(i).currentHandle()).twin = false;
    }
}

void WouldRenameWriter::writeLine(std::u16string_view aLine) {
    const std::optional<DryRunDesktop::Rename> rename = fDesktop.takeRename();
    if (aLine != kSuccessLine || !rename) {
        fOutput.writeLine(aLine);
        return;
    }
    const auto found = fWindows.find(rename->handle);
    // Only a window of the catalogue or a twin is ever renamed: never missing.
    if (found == fWindows.end()) {
        fOutput.writeLine(aLine);
        return;
    }
    const unitWindowFinder::TWindowRec& window = *found->second.window;
    std::u16string tellingApart;
    if (found->second.twin) {
        const std::string process = std::to_string(window.processId());
        tellingApart = u"process " + std::u16string(process.begin(), process.end());
        const std::u16string& commandLine = fFinder.commandLineOf(window).text;
        if (!commandLine.empty()) tellingApart += u": " + commandLine;
    }
    fOutput.writeLine(wouldRenameLine(window, rename->title, tellingApart));
}

std::u16string wouldRenameLine(const unitWindowFinder::TWindowRec& aWindow, std::u16string_view aNewTitle,
                               std::u16string_view aTellingApart) {
    const std::u16string window = formatPlaceholders(
        u"[%s] - %s - {%s}",
        {displayText(aWindow.exeName()), displayText(aWindow.windowTitle()), displayText(aWindow.windowClass())});
    const std::u16string apart = aTellingApart.empty() ? u"" : u" (" + displayText(aTellingApart) + u")";
    return u"-- Would rename " + window + apart + u" to '" + displayText(aNewTitle) + u"'";
}

}  // namespace quelvane
