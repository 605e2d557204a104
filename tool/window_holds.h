// The windows the keeper's rules hold: one window per rule at most, one rule
// per window. For each, the title its application gave it (worked out from
// what is read, so that the keeper's own text never feeds into it), the
// title the rule gives it, and how often it may be set back.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/desktop.h"
#include "platform/desktop_watch.h"
#include "tool/rename_and_report.h"
#include "tool/set_back_limiter.h"
#include "window_catalogue/live_catalogue.h"

namespace quelvane {

class WindowHolds {
public:
    using Clock = platform::DesktopWatch::Clock;

    struct Hold {
        std::optional<platform::WindowHandle> window;
        WindowIdentity identity;  // what the window was when taken: a window with another is a stranger
        std::u16string appTitle;  // the title the window's application gave it, as the catalogue shows it
        std::u16string written;   // the title this rule gives it
        SetBackLimiter limiter;
        std::optional<Clock::time_point> setBackAt;  // a set-back held back by the limiter
    };

    // aRuleCount rules, none holding a window (what is known of windows that
    // refused or were renamed is kept: it is the windows', not the rules').
    void reset(std::size_t aRuleCount);

    // aRule holds aWindow from now on, which has aWritten for its application's
    // anAppTitle. A window held by another rule is taken from it.
    void hold(std::size_t aRule, platform::WindowHandle aWindow, WindowIdentity anIdentity, std::u16string anAppTitle,
              std::u16string aWritten);
    void release(std::size_t aRule);
    // aRule holds what aHold holds, as it was (a rule kept over a reload).
    void carry(std::size_t aRule, Hold aHold);

    const Hold& operator[](std::size_t aRule) const { return fHolds[aRule]; }
    std::size_t size() const { return fHolds.size(); }
    std::optional<std::size_t> holderOf(platform::WindowHandle aWindow) const;
    bool isHeld(platform::WindowHandle aWindow) const { return fHolder.count(aWindow) != 0; }
    const std::unordered_map<platform::WindowHandle, std::size_t>& heldWindows() const { return fHolder; }

    // aRule's window reads as aWindow now, and aPattern is the rule's new
    // title. Returns when to set the rule's title back: at aNow, later (the
    // rate limit), or nullopt when the window has it.
    // aWholeTitle gives the window's whole title when it is all its
    // application's (see placeholderTitle).
    using WholeTitle = std::function<std::u16string()>;
    std::optional<Clock::time_point> titleRead(std::size_t aRule,
                                               const unitWindowFinder::TLiveCatalogue::Window& aWindow,
                                               std::u16string_view aPattern, Clock::time_point aNow,
                                               const WholeTitle& aWholeTitle);
    // The first half of titleRead, without the rate limit: true when the
    // window does not read as the title aRule gives it now.
    bool titleSeen(std::size_t aRule, const unitWindowFinder::TLiveCatalogue::Window& aWindow,
                   std::u16string_view aPattern, const WholeTitle& aWholeTitle);

    // aWindow reads as the title aRule gives it: as a read gives a title back,
    // which keeps only so much of a long one.
    bool readsAsWritten(const unitWindowFinder::TLiveCatalogue::Window& aWindow, std::size_t aRule) const;

    // The rules whose set-back held back by the limiter is due by aNow, in
    // rule order; they are no longer pending.
    std::vector<std::size_t> takeDue(Clock::time_point aNow);
    // The earliest pending set-back.
    std::optional<Clock::time_point> nextSetBack() const;

    // aRule's title was written at aNow: it counts against the rate limit.
    void wrote(std::size_t aRule, Clock::time_point aNow);

    // What the keeper last gave a window that still exists, held or not.
    struct Renamed {
        WindowIdentity identity;
        std::u16string appTitle;  // its application's title, as the catalogue shows it
        std::u16string written;
    };
    const Renamed* renamedBefore(platform::WindowHandle aWindow) const;
    const std::unordered_map<platform::WindowHandle, Renamed>& renamedWindows() const { return fRenamed; }

    // aWindow refused a new title at aNow.
    void refused(const unitWindowFinder::TLiveCatalogue::Window& aWindow, Clock::time_point aNow);
    // aWindow is not to be tried now: it refused and its title and identity
    // are the same since, or it refused as often as it may be tried.
    bool keepsRefusing(const unitWindowFinder::TLiveCatalogue::Window& aWindow, Clock::time_point aNow) const;
    // The window is gone: nothing is kept about it.
    void forget(platform::WindowHandle aWindow);

private:
    void remember(const Hold& aHold);

    struct Refusal {
        std::u16string title;  // as it read when it refused
        WindowIdentity identity;
        SetBackLimiter limiter;
    };

    std::vector<Hold> fHolds;                                         // one per rule
    std::unordered_map<platform::WindowHandle, Refusal> fRefusals;
    std::unordered_map<platform::WindowHandle, Renamed> fRenamed;
    std::unordered_map<platform::WindowHandle, std::size_t> fHolder;  // window -> the rule holding it
};

// What the catalogue's window is known by besides its handle.
WindowIdentity identityOf(const unitWindowFinder::TLiveCatalogue::Window& aWindow);

// The title the application meant when its window reads aTitle while it had
// aPreviousAppTitle and was given aWritten, if it kept what it was given and
// added to it: its own title with the addition. nullopt when aTitle does not
// hold aWritten (then aTitle is all the application's own).
std::optional<std::u16string> appTitleFrom(const std::u16string& aTitle, const std::u16string& aPreviousAppTitle,
                                           const std::u16string& aWritten);

}  // namespace quelvane
