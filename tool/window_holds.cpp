#include "tool/window_holds.h"

#include <algorithm>
#include <utility>

#include "tool/title_placeholders.h"

namespace quelvane {

WindowIdentity identityOf(const unitWindowFinder::TLiveCatalogue::Window& aWindow) {
    return WindowIdentity{aWindow.windowClass, aWindow.processId};
}

std::optional<std::u16string> appTitleFrom(const std::u16string& aTitle, const std::u16string& aPreviousAppTitle,
                                           const std::u16string& aWritten) {
    if (aWritten.empty()) return std::nullopt;
    const std::size_t ours = aTitle.find(aWritten);
    if (ours != std::u16string::npos) {
        // With the previous title "Inbox" and "Mail: Inbox" written, a read of "Mail: Inbox*"
        // gives "Inbox*": only the written part is swapped for the application's title.
        return aTitle.substr(0, ours) + aPreviousAppTitle + aTitle.substr(ours + aWritten.size());
    }
    // A long title is read only so far: what it was given may run past the
    // end of what is read. A few characters alone could be anything.
    if (aTitle.size() + 2 < platform::kWindowTextBuffer) return std::nullopt;
    // The tail sought is shorter than aWritten, so size - 1 is the most that can be asked of it. A
    // written title of 40 characters needs 16 of them at the end of the read, one of 10 needs 9.
    const std::size_t enough = std::min<std::size_t>(16, aWritten.size() - 1);
    // Tries each place where the first written character occurs, from the left, so the longest
    // tail that begins aWritten wins.
    for (std::size_t start = aTitle.find(aWritten.front()); start != std::u16string::npos;
         start = aTitle.find(aWritten.front(), start + 1)) {
        const std::u16string_view rest = std::u16string_view(aTitle).substr(start);
        if (rest.size() >= enough && rest.size() < aWritten.size() && std::u16string_view(aWritten).starts_with(rest)) {
            return aTitle.substr(0, start) + aPreviousAppTitle;
        }
    }
    return std::nullopt;
}

void WindowHolds::reset(std::size_t aRuleCount) {
    fHolds.assign(aRuleCount, Hold{});
    fHolder.clear();
}

void WindowHolds::hold(std::size_t aRule, platform::WindowHandle aWindow, WindowIdentity anIdentity,
                       std::u16string anAppTitle, std::u16string aWritten) {
    const std::optional<std::size_t> previous = holderOf(aWindow);
    if (previous) release(*previous);
    release(aRule);
    Hold& hold = fHolds[aRule];
    hold.window = aWindow;
    hold.identity = std::move(anIdentity);
    hold.appTitle = std::move(anAppTitle);
    hold.written = std::move(aWritten);
    fHolder[aWindow] = aRule;
    remember(hold);
}

void WindowHolds::remember(const Hold& aHold) {
    if (aHold.window) fRenamed[*aHold.window] = Renamed{aHold.identity, aHold.appTitle, aHold.written};
}

const WindowHolds::Renamed* WindowHolds::renamedBefore(platform::WindowHandle aWindow) const {
    const auto renamed = fRenamed.find(aWindow);
    return renamed == fRenamed.end() ? nullptr : &renamed->second;
}

void WindowHolds::carry(std::size_t aRule, Hold aHold) {
    if (!aHold.window) return;
    const std::optional<std::size_t> previous = holderOf(*aHold.window);
    if (previous) release(*previous);
    release(aRule);
    fHolder[*aHold.window] = aRule;
    fHolds[aRule] = std::move(aHold);
    remember(fHolds[aRule]);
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

bool WindowHolds::titleSeen(std::size_t aRule, const unitWindowFinder::TLiveCatalogue::Window& aWindow,
                            std::u16string_view aPattern, const WholeTitle& aWholeTitle) {
    Hold& hold = fHolds[aRule];
    if (readsAsWritten(aWindow, aRule)) return false;  // this rule's own title, or nothing new
    // The application may have set a title of its own: work out the title it
    // meant, so that what this rule wrote never feeds into the next title.
    std::optional<std::u16string> appTitle = appTitleFrom(aWindow.title, hold.appTitle, hold.written);
    hold.appTitle = appTitle ? std::move(*appTitle) : aWholeTitle();
    hold.written = expandTitle(aPattern, hold.appTitle, aWindow.exeName, aWindow.windowClass);
    remember(hold);
    return !readsAsWritten(aWindow, aRule);
}

std::optional<WindowHolds::Clock::time_point> WindowHolds::titleRead(
    std::size_t aRule, const unitWindowFinder::TLiveCatalogue::Window& aWindow, std::u16string_view aPattern,
    Clock::time_point aNow, const WholeTitle& aWholeTitle) {
    if (!titleSeen(aRule, aWindow, aPattern, aWholeTitle)) return std::nullopt;
    Hold& hold = fHolds[aRule];
    const Clock::time_point allowed = hold.limiter.nextAllowed(aNow);
    if (allowed > aNow) hold.setBackAt = allowed;
    return allowed;
}

bool WindowHolds::readsAsWritten(const unitWindowFinder::TLiveCatalogue::Window& aWindow, std::size_t aRule) const {
    return aWindow.title == platform::keptByRead(fHolds[aRule].written);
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

void WindowHolds::refused(const unitWindowFinder::TLiveCatalogue::Window& aWindow, Clock::time_point aNow) {
    // A repeated refusal finds the same entry, so its limiter goes on counting while title and
    // identity are replaced by the latest.
    Refusal& refusal = fRefusals[aWindow.handle];
    refusal.title = aWindow.title;
    refusal.identity = identityOf(aWindow);
    refusal.limiter.take(aNow);
}

bool WindowHolds::keepsRefusing(const unitWindowFinder::TLiveCatalogue::Window& aWindow, Clock::time_point aNow) const {
    const auto refusal = fRefusals.find(aWindow.handle);
    if (refusal == fRefusals.end()) return false;
    // An unchanged window is left alone however much time has passed; after a change of title or
    // identity only the limiter decides.
    if (refusal->second.title == aWindow.title && refusal->second.identity == identityOf(aWindow)) return true;
    SetBackLimiter limiter = refusal->second.limiter;  // asked, not taken
    return limiter.nextAllowed(aNow) > aNow;
}

// A hold is not dropped here; that takes release.
void WindowHolds::forget(platform::WindowHandle aWindow) {
    fRefusals.erase(aWindow);
    fRenamed.erase(aWindow);
}

}  // namespace quelvane
