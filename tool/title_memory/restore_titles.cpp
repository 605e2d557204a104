#include "tool/title_memory/restore_titles.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tool/rules/rename_and_report.h"
#include "tool/title_memory/title_records.h"

namespace quelvane {

void restoreTitles(const unitWindowFinder::TWindowFinder& aFinder, platform::Desktop& aDesktop,
                   platform::LineWriter& anOutput) {
    // Every window's record asked at once: one wait on the window server, not one per window.
    std::vector<const unitWindowFinder::TVisitedWindow*> present;
    std::vector<platform::WindowHandle> handles;
    for (const unitWindowFinder::TVisitedWindow& window : aFinder.visitedWindows()) {
        if (window.reason == unitWindowFinder::TExclusion::gone) continue;
        present.push_back(&window);
        handles.push_back(window.handle);
    }
    const std::vector<std::optional<platform::TitleRecord>> records = aDesktop.titleRecords(handles);
    bool any = false;
    for (std::size_t i = 0; i < present.size(); ++i) {
        const unitWindowFinder::TVisitedWindow& window = *present[i];
        const std::u16string title = ownTitleOf(window.windowTitle);
        const std::optional<platform::TitleRecord>& record = records.at(i);
        const std::optional<std::u16string> appTitle = recordedAppTitle(record, title);
        if (!appTitle) continue;
        any = true;
        const platform::SetTitleResult result = aDesktop.giveBackTitle(window.handle, *appTitle, &*record);
        if (result.succeeded()) {
            aDesktop.eraseTitleRecord(window.handle);
            anOutput.writeLine(u"-- Given back: " + changeLine(window.exeName, title, *appTitle));
        } else if (!result.windowGone()) {
            anOutput.writeLine(u"** Not given back: " + changeLine(window.exeName, title, *appTitle) + u" - " +
                               lastErrorText(result.errorCode()));
        }
    }
    if (!any) anOutput.writeLine(u"-- No window shows a title quelvane wrote");
}

}  // namespace quelvane
