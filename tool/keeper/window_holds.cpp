#include "tool/keeper/window_holds.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "tool/rules/title_placeholders.h"

namespace quelvane {

WindowIdentity identityOf(const unitWindowFinder::TLiveCatalogue::Window& aWindow) {
    return WindowIdentity{aWindow.windowClass, aWindow.processId};
}

std::u16string titleFor(const TitleRecipe& aPattern, const unitWindowFinder::TLiveCatalogue::Window& aWindow,
                        std::u16string_view anAppTitle, std::uint32_t aNumber) {
    unitWindowFinder::TWindowTexts texts{aWindow.exeName, anAppTitle, aWindow.windowClass, aWindow.processId};
    texts.instanceName = aWindow.instanceName;
    texts.windowRole = aWindow.windowRole;
    return makeTitle(aPattern, texts, aNumber);
}

std::optional<std::u16string> appTitleFrom(const std::u16string& aTitle, const std::u16string& aPreviousAppTitle,
                                           const std::u16string& aWritten) {
    if (aWritten.empty()) return std::nullopt;
    const std::size_t ours = aTitle.find(aWritten);
    if (ours != std::u16string::npos) {
        return aTitle.substr(0, ours) + aPreviousAppTitle + aTitle.substr(ours + aWritten.size());
    }
    // A long title is read only so far: what it was given may run past the
    // end of what is read. A few characters alone could be anything.
    if (aTitle.size() + 2 < platform::kWindowTextBuffer) return std::nullopt;
    const std::size_t enough = std::min<std::size_t>(16, aWritten.size() - 1);
    for (std::size_t start = aTitle.find(aWritten.front()); start != std::u16string::npos;
         start = aTitle.find(aWritten.front(), start + 1)) {
        const std::u16string_view rest = std::u16string_view(aTitle).substr(start);
        if (rest.size() >= enough && rest.size() < aWritten.size() && std::u16string_view(aWritten).starts_with(rest)) {
            return aTitle.substr(0, start) + aPreviousAppTitle;
        }
    }
    return std::nullopt;
}

void WindowHolds::reset(std::vector<Rule::Windows> someReaches) {
    fRules.assign(someReaches.size(), RuleHolds{});
    for (std::size_t rule = 0; rule < someReaches.size(); ++rule) fRules[rule].reach = someReaches[rule];
    fHeld.clear();
    fPending.clear();
}

std::size_t WindowHolds::addRule() {
    fRules.emplace_back();
    return fRules.size() - 1;
}

void WindowHolds::hold(std::size_t aRule, platform::WindowHandle aWindow, WindowIdentity anIdentity,
                       std::u16string anAppTitle, std::u16string aWritten, std::uint32_t aNumber) {
    Hold hold;
    hold.identity = std::move(anIdentity);
    hold.appTitle = std::move(anAppTitle);
    hold.written = std::move(aWritten);
    hold.number = aNumber;
    carry(aRule, aWindow, std::move(hold));
}

void WindowHolds::carry(std::size_t aRule, platform::WindowHandle aWindow, Hold aHold) {
    release(aWindow);
    RuleHolds& rule = fRules[aRule];
    if (rule.reach == Rule::Windows::first && rule.last) release(*rule.last);
    if (rule.reach == Rule::Windows::first) aHold.number = 1;
    aHold.rule = aRule;
    takeNumber(aRule, aHold.number);
    ++rule.count;
    rule.last = aWindow;
    Hold& held = fHeld.insert_or_assign(aWindow, std::move(aHold)).first->second;
    if (held.setBackAt) fPending.emplace(*held.setBackAt, aWindow);
    remember(aWindow, held);
}

void WindowHolds::release(platform::WindowHandle aWindow) {
    const auto held = fHeld.find(aWindow);
    if (held == fHeld.end()) return;
    RuleHolds& rule = fRules[held->second.rule];
    --rule.count;
    if (rule.last == aWindow) rule.last.reset();
    freeNumberOf(held->second.rule, held->second.number);
    if (held->second.setBackAt) fPending.erase({*held->second.setBackAt, aWindow});
    fHeld.erase(held);
}

std::uint32_t WindowHolds::freeNumber(std::size_t aRule) const {
    const RuleHolds& rule = fRules[aRule];
    return rule.free.empty() ? rule.nextUnused : *rule.free.begin();
}

void WindowHolds::takeNumber(std::size_t aRule, std::uint32_t aNumber) {
    RuleHolds& rule = fRules[aRule];
    if (aNumber < rule.nextUnused) {
        rule.free.erase(aNumber);
        return;
    }
    while (rule.nextUnused < aNumber) rule.free.insert(rule.nextUnused++);
    rule.nextUnused = aNumber + 1;
}

// The free numbers are kept below the highest number in use, so that they
// stay as few as the gaps.
void WindowHolds::freeNumberOf(std::size_t aRule, std::uint32_t aNumber) {
    RuleHolds& rule = fRules[aRule];
    if (aNumber + 1 != rule.nextUnused) {
        rule.free.insert(aNumber);
        return;
    }
    --rule.nextUnused;
    while (!rule.free.empty() && *rule.free.rbegin() + 1 == rule.nextUnused) {
        rule.free.erase(std::prev(rule.free.end()));
        --rule.nextUnused;
    }
}

void WindowHolds::remember(platform::WindowHandle aWindow, const Hold& aHold) {
    fRenamed[aWindow] = Renamed{aHold.identity, aHold.appTitle, aHold.written};
}

const WindowHolds::Renamed* WindowHolds::renamedBefore(platform::WindowHandle aWindow) const {
    const auto renamed = fRenamed.find(aWindow);
    return renamed == fRenamed.end() ? nullptr : &renamed->second;
}

const WindowHolds::Hold* WindowHolds::holdOf(platform::WindowHandle aWindow) const {
    const auto held = fHeld.find(aWindow);
    return held == fHeld.end() ? nullptr : &held->second;
}

std::optional<std::size_t> WindowHolds::holderOf(platform::WindowHandle aWindow) const {
    const Hold* hold = holdOf(aWindow);
    if (hold == nullptr) return std::nullopt;
    return hold->rule;
}

bool WindowHolds::titleSeen(const unitWindowFinder::TLiveCatalogue::Window& aWindow, const TitleRecipe& aPattern,
                            const WholeTitle& aWholeTitle) {
    Hold& hold = fHeld.at(aWindow.handle);
    if (readsAsWritten(aWindow)) return false;  // the rule's own title, or nothing new
    // The application may have set a title of its own: work out the title it
    // meant, so that what the rule wrote never feeds into the next title.
    std::optional<std::u16string> appTitle = appTitleFrom(aWindow.title, hold.appTitle, hold.written);
    hold.appTitle = appTitle ? std::move(*appTitle) : aWholeTitle();
    hold.written = titleFor(aPattern, aWindow, hold.appTitle, hold.number);
    remember(aWindow.handle, hold);
    return !readsAsWritten(aWindow);
}

std::optional<WindowHolds::Clock::time_point> WindowHolds::titleRead(
    const unitWindowFinder::TLiveCatalogue::Window& aWindow, const TitleRecipe& aPattern, Clock::time_point aNow,
    const WholeTitle& aWholeTitle) {
    if (!titleSeen(aWindow, aPattern, aWholeTitle)) return std::nullopt;
    Hold& hold = fHeld.at(aWindow.handle);
    const Clock::time_point allowed = hold.limiter.nextAllowed(aNow);
    if (allowed > aNow) setBackAt(aWindow.handle, hold, allowed);
    return allowed;
}

void WindowHolds::setBackAt(platform::WindowHandle aWindow, Hold& aHold, std::optional<Clock::time_point> aTime) {
    if (aHold.setBackAt) fPending.erase({*aHold.setBackAt, aWindow});
    aHold.setBackAt = aTime;
    if (aTime) fPending.emplace(*aTime, aWindow);
}

bool WindowHolds::readsAsWritten(const unitWindowFinder::TLiveCatalogue::Window& aWindow) const {
    return aWindow.title == platform::keptByRead(fHeld.at(aWindow.handle).written);
}

std::vector<platform::WindowHandle> WindowHolds::takeDue(Clock::time_point aNow) {
    std::vector<platform::WindowHandle> due;
    while (!fPending.empty() && fPending.begin()->first <= aNow) {
        const platform::WindowHandle window = fPending.begin()->second;
        fHeld.at(window).setBackAt.reset();
        fPending.erase(fPending.begin());
        due.push_back(window);
    }
    return due;
}

std::optional<WindowHolds::Clock::time_point> WindowHolds::nextSetBack() const {
    if (fPending.empty()) return std::nullopt;
    return fPending.begin()->first;
}

void WindowHolds::wrote(platform::WindowHandle aWindow, Clock::time_point aNow) {
    Hold& hold = fHeld.at(aWindow);
    setBackAt(aWindow, hold, std::nullopt);
    hold.limiter.take(aNow);
}

void WindowHolds::refused(const unitWindowFinder::TLiveCatalogue::Window& aWindow, Clock::time_point aNow,
                          bool anElevated) {
    Refusal& refusal = fRefusals[aWindow.handle];
    refusal.forGood = anElevated;
    refusal.title = aWindow.title;
    refusal.identity = identityOf(aWindow);
    refusal.limiter.take(aNow);
}

bool WindowHolds::keepsRefusing(const unitWindowFinder::TLiveCatalogue::Window& aWindow, Clock::time_point aNow) const {
    const auto refusal = fRefusals.find(aWindow.handle);
    if (refusal == fRefusals.end()) return false;
    const bool same = refusal->second.identity == identityOf(aWindow);
    if (same && (refusal->second.forGood || refusal->second.title == aWindow.title)) return true;
    SetBackLimiter limiter = refusal->second.limiter;  // asked, not taken
    return limiter.nextAllowed(aNow) > aNow;
}

void WindowHolds::forget(platform::WindowHandle aWindow) {
    fRefusals.erase(aWindow);
    fRenamed.erase(aWindow);
}

}  // namespace quelvane
