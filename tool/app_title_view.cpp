#include "tool/app_title_view.h"

#include <utility>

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

// Only while the window still reads as the keeper left it: a title its
// application has set since is its own.
void AppTitleView::asTheApplicationHasIt(platform::WindowHandle aHandle, platform::WindowFacts& someFacts) const {
    const auto renamed = fRenamed.find(aHandle);
    if (renamed == fRenamed.end() || someFacts.title != platform::keptByRead(renamed->second.written)) return;
    const std::u16string& appTitle = renamed->second.appTitle;
    someFacts.title =
        appTitle == unitWindowFinder::kUntitled ? std::u16string() : std::u16string(platform::keptByRead(appTitle));
}

}  // namespace quelvane
