#include "tool/title_memory/app_title_view.h"

#include <utility>

#include "tool/title_memory/title_records.h"
#include "window_catalogue/window_finder.h"

namespace quelvane {

AppTitleView::AppTitleView(platform::Desktop& aDesktop, std::unordered_map<platform::WindowHandle, Renamed> someRenamed)
    : fDesktop(aDesktop), fRenamed(std::move(someRenamed)) {}

void AppTitleView::enumerateWindows(const WindowVisitor& aVisitor) {
    fDesktop.enumerateWindows([&](platform::WindowHandle aHandle, const platform::WindowFacts* someFacts) {
        if (someFacts == nullptr) return aVisitor(aHandle, nullptr);
        platform::WindowFacts facts = *someFacts;
        asTheApplicationHasIt(aHandle, facts);
        aVisitor(aHandle, &facts);
    });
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
std::optional<std::u16string> AppTitleView::appTitleOf(platform::WindowHandle aHandle, const std::u16string& aTitle) {
    const auto renamed = fRenamed.find(aHandle);
    if (renamed != fRenamed.end() && aTitle == platform::keptByRead(renamed->second.written)) {
        return ownTitleOf(renamed->second.appTitle);
    }
    return recordedAppTitle(fDesktop.titleRecord(aHandle), aTitle);
}

void AppTitleView::asTheApplicationHasIt(platform::WindowHandle aHandle, platform::WindowFacts& someFacts) {
    const std::optional<std::u16string> appTitle = appTitleOf(aHandle, someFacts.title);
    if (appTitle) someFacts.title = platform::keptByRead(*appTitle);
}

}  // namespace quelvane
