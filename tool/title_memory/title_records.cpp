#include "tool/title_memory/title_records.h"

#include "window_catalogue/window_finder.h"

namespace quelvane {

std::optional<std::u16string> recordedAppTitle(const std::optional<platform::TitleRecord>& aRecord,
                                               std::u16string_view aTitle) {
    if (!aRecord) return std::nullopt;
    if (aTitle == platform::keptByRead(aRecord->written)) return aRecord->appTitle;
    // Left before a title change that was never made: the window still shows
    // what it showed then, which was quelvane's earlier title or the
    // application's own, and either way the application's title is this one.
    if (aTitle == platform::keptByRead(aRecord->previous)) return aRecord->appTitle;
    return std::nullopt;
}

std::u16string ownTitleOf(std::u16string_view aCatalogueTitle) {
    return aCatalogueTitle == unitWindowFinder::kUntitled ? std::u16string() : std::u16string(aCatalogueTitle);
}

platform::SetTitleResult retitleRecorded(platform::Desktop& aDesktop, platform::WindowHandle aWindow,
                                         const std::u16string& aTitle, std::u16string_view anAppTitle,
                                         const WindowIdentity* anIdentity, platform::LineWriter& anOutput,
                                         const ChangedWindow* aChanged) {
    // One read for both: the window must still be the one meant, and what it
    // shows now goes on the record as the title it had before.
    const std::optional<platform::WindowFacts> facts = aDesktop.factsAsShown(aWindow);
    const bool still = facts && (anIdentity == nullptr || (facts->windowClass == anIdentity->windowClass &&
                                                           facts->processId == anIdentity->processId));
    if (!still) return reportSetTitle(aDesktop.windowGone(), aTitle, anOutput, aChanged);
    // A window that cannot hold a record is renamed all the same (gone, it
    // fails the title change too); where no window can, the run said so.
    platform::TitleRecord record{aTitle, ownTitleOf(anAppTitle), facts->title};
    // How the icon names stood before the first rename: a record already on
    // the window says, since they may show a title of ours by now.
    const std::optional<platform::TitleRecord> earlier = aDesktop.titleRecord(aWindow);
    record.iconNames = earlier && earlier->iconNames ? earlier->iconNames : aDesktop.iconNames(aWindow, facts->title);
    aDesktop.storeTitleRecord(aWindow, record);
    return reportSetTitle(aDesktop.retitle(aWindow, aTitle, record), aTitle, anOutput, aChanged);
}

void sayIfNoTitleRecords(const platform::Desktop& aDesktop, platform::LineWriter& anOutput) {
    if (const std::optional<std::u16string> reason = aDesktop.titleRecordsUnavailable()) {
        anOutput.writeLine(u"** Titles are set without a record of the applications' own (" + *reason +
                           u"): a later run, or /RESTORE, cannot tell them from the applications'");
    }
}

}  // namespace quelvane
