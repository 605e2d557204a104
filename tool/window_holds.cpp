#include "tool/window_holds.h"

#include <utility>

#include "tool/title_placeholders.h"

namespace quelvane {

std::optional<std::u16string> appTitleFrom(const std::u16string& aTitle, const std::u16string& aPreviousAppTitle,
                                           const std::u16string& aWritten) {
    const std::size_t ours = aWritten.empty() ? std::u16string::npos : aTitle.find(aWritten);
    if (ours == std::u16string::npos) return std::nullopt;
    return aTitle.substr(0, ours) + aPreviousAppTitle + aTitle.substr(ours + aWritten.size());
}

void WindowHolds::reset(std::size_t aRuleCount) {
    fHolds.assign(aRuleCount, Hold{});
    fHolder.clear();
}

void WindowHolds::hold(std::size_t aRule, platform::WindowHandle aWindow, std::u16string anAppTitle,
                       std::u16string aWritten) {
    const std::optional<std::size_t> previous = holderOf(aWindow);
    if (previous) release(*previous);
    release(aRule);
    Hold& hold = fHolds[aRule];
    hold.window = aWindow;
    hold.appTitle = std::move(anAppTitle);
    hold.written = std::move(aWritten);
    fHolder[aWindow] = aRule;
}

void WindowHolds::release(std::size_t aRule) {
    Hold& hold = fHolds[aRule];
    if (hold.window) fHolder.erase(*hold.window);
    hold = Hold{};
}

std::optional<std::size_t> WindowHolds::holderOf(platform::WindowHandle aWindow) const {
    const auto holder = fHolder.find(aWindow);
    if (holder == fHolder.end()) return std::nullopt;
    return holder->second;
}

std::optional<WindowHolds::Clock::time_point> WindowHolds::titleRead(
    std::size_t aRule, const unitWindowFinder::TLiveCatalogue::Window& aWindow, std::u16string_view aPattern,
    Clock::time_point aNow) {
    Hold& hold = fHolds[aRule];
    if (aWindow.title == hold.written) return std::nullopt;  // this rule's own title, or nothing new
    // The application may have set a title of its own: work out the title it
    // meant, so that what this rule wrote never feeds into the next title.
    hold.appTitle = appTitleFrom(aWindow.title, hold.appTitle, hold.written).value_or(aWindow.windowTitle);
    hold.written = expandTitle(aPattern, hold.appTitle, aWindow.exeName, aWindow.windowClass);
    if (aWindow.title == hold.written) return std::nullopt;
    const Clock::time_point allowed = hold.limiter.nextAllowed(aNow);
    if (allowed > aNow) hold.setBackAt = allowed;
    return allowed;
}

std::vector<std::size_t> WindowHolds::takeDue(Clock::time_point aNow) {
    std::vector<std::size_t> due;
    for (std::size_t rule = 0; rule < fHolds.size(); ++rule) {
        if (fHolds[rule].setBackAt && *fHolds[rule].setBackAt <= aNow) {
            fHolds[rule].setBackAt.reset();
            due.push_back(rule);
        }
    }
    return due;
}

std::optional<WindowHolds::Clock::time_point> WindowHolds::nextSetBack() const {
    std::optional<Clock::time_point> next;
    for (const Hold& hold : fHolds) {
        if (hold.setBackAt && (!next || *hold.setBackAt < *next)) next = hold.setBackAt;
    }
    return next;
}

void WindowHolds::wrote(std::size_t aRule, Clock::time_point aNow) {
    fHolds[aRule].setBackAt.reset();
    fHolds[aRule].limiter.take(aNow);
}

}  // namespace quelvane
