#include "tool/title_memory/title_records.h"

#include "window_catalogue/window_finder.h"

namespace quelvane {

std::optional<std::u16string> recordedAppTitle(const std::optional<platform::TitleRecord>& aRecord,
                                               std::u16string_view aTitle) {
    if (!aRecord || aTitle != platform::keptByRead(aRecord->written)) return std::nullopt;
    return aRecord->appTitle;
}

std::u16string ownTitleOf(std::u16string_view aCatalogueTitle) {
    return aCatalogueTitle == unitWindowFinder::kUntitled ? std::u16string() : std::u16string(aCatalogueTitle);
}

void recordRename(platform::Desktop& aDesktop, platform::WindowHandle aWindow, const std::u16string& aWritten,
                  std::u16string_view anAppTitle) {
    // A window that cannot hold a record is renamed all the same: only the
    // next run's %title% loses what this one knew.
    aDesktop.storeTitleRecord(aWindow, platform::TitleRecord{aWritten, ownTitleOf(anAppTitle)});
}

}  // namespace quelvane
