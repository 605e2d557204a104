#include "tool/title_memory/app_title_view.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "tool/title_memory/title_records.h"
#include "window_catalogue/window_finder.h"

namespace quelvane {

AppTitleView::AppTitleView(platform::Desktop& aDesktop, std::unordered_map<platform::WindowHandle, Renamed> someRenamed)
    : fDesktop(aDesktop), fRenamed(std::move(someRenamed)) {}

// Every window with its record, read in the same pass as the facts where the
// desktop can: a record read as each window is visited would wait on the
// window server once per window.
void AppTitleView::enumerateWindows(const WindowVisitor& aVisitor) {
    std::vector<platform::WindowHandle> handles;
    std::vector<std::optional<platform::WindowFacts>> facts;
    std::vector<std::optional<platform::TitleRecord>> records;
    fDesktop.enumerateWindowsWithRecords([&](platform::WindowHandle aHandle, const platform::WindowFacts* someFacts,
                                             const std::optional<platform::TitleRecord>& aRecord) {
        handles.push_back(aHandle);
        facts.push_back(someFacts != nullptr ? std::optional<platform::WindowFacts>(*someFacts) : std::nullopt);
        records.push_back(aRecord);
    });
    fRecordsRead.clear();
    for (std::size_t i = 0; i < handles.size(); ++i) {
        if (facts[i]) fRecordsRead.insert_or_assign(handles[i], records[i]);
    }
    for (std::size_t i = 0; i < handles.size(); ++i) {
        if (!facts[i]) {
            aVisitor(handles[i], nullptr);
            continue;
        }
        const Renamed* renamed = renamedShowing(handles[i], facts[i]->title);
        const std::optional<std::u16string> appTitle =
            renamed != nullptr ? std::optional<std::u16string>(ownTitleOf(renamed->appTitle))
                               : recordedAppTitle(records[i], facts[i]->title);
        if (appTitle) facts[i]->title = platform::keptByRead(*appTitle);
        aVisitor(handles[i], &*facts[i]);
    }
}

std::optional<platform::WindowFacts> AppTitleView::windowFacts(platform::WindowHandle aHandle) {
    std::optional<platform::WindowFacts> facts = fDesktop.windowFacts(aHandle);
    if (facts) asTheApplicationHasIt(aHandle, *facts);
    return facts;
}

std::optional<std::u16string> AppTitleView::wholeTitle(platform::WindowHandle aHandle) {
    const std::optional<platform::WindowFacts> facts = fDesktop.windowFacts(aHandle);
    if (!facts) return std::nullopt;
    std::optional<std::u16string> appTitle = appTitleOf(aHandle, facts->title);
    return appTitle ? appTitle : fDesktop.wholeTitle(aHandle);
}

// Only while the window still reads as the keeper left it: a title its
// application has set since is its own.
const AppTitleView::Renamed* AppTitleView::renamedShowing(platform::WindowHandle aHandle,
                                                           const std::u16string& aTitle) const {
    const auto renamed = fRenamed.find(aHandle);
    if (renamed != fRenamed.end() && aTitle == platform::keptByRead(renamed->second.written)) return &renamed->second;
    return nullptr;
}

std::optional<std::u16string> AppTitleView::appTitleOf(platform::WindowHandle aHandle, const std::u16string& aTitle) {
    if (const Renamed* renamed = renamedShowing(aHandle, aTitle)) return ownTitleOf(renamed->appTitle);
    return recordedAppTitle(fDesktop.titleRecord(aHandle), aTitle);
}

std::optional<platform::TitleRecord> AppTitleView::titleRecord(platform::WindowHandle aHandle) {
    const auto read = fRecordsRead.find(aHandle);
    return read != fRecordsRead.end() ? read->second : fDesktop.titleRecord(aHandle);
}

bool AppTitleView::storeTitleRecord(platform::WindowHandle aHandle, const platform::TitleRecord& aRecord) {
    const bool stored = fDesktop.storeTitleRecord(aHandle, aRecord);
    if (stored) {
        fRecordsRead.insert_or_assign(aHandle, aRecord);
    } else {
        fRecordsRead.erase(aHandle);
    }
    return stored;
}

void AppTitleView::eraseTitleRecord(platform::WindowHandle aHandle) {
    fDesktop.eraseTitleRecord(aHandle);
    fRecordsRead.insert_or_assign(aHandle, std::nullopt);
}

void AppTitleView::asTheApplicationHasIt(platform::WindowHandle aHandle, platform::WindowFacts& someFacts) {
    const std::optional<std::u16string> appTitle = appTitleOf(aHandle, someFacts.title);
    if (appTitle) someFacts.title = platform::keptByRead(*appTitle);
}

}  // namespace quelvane
