// The windows the keeper's rules hold: a rule of the first window holds one
// at most, a rule of every window as many as it renamed; a window is held by
// one rule, the last that renamed it. For each held window, the title its
// application gave it (worked out from what is read, so that the keeper's
// own text never feeds into it), its number among its rule's windows, the
// title the rule gives it, and how often it may be set back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/desktop.h"
#include "platform/desktop_watch.h"
#include "tool/rules/rename_and_report.h"
#include "tool/rules/rule.h"
#include "tool/keeper/set_back_limiter.h"
#include "tool/rules/title_placeholders.h"
#include "window_catalogue/live_catalogue.h"

namespace quelvane {

class WindowHolds {
public:
    using Clock = platform::DesktopWatch::Clock;

    struct Hold {
        std::size_t rule = 0;
        std::uint32_t number = 1;  // %n%: kept while the rule holds the window
        WindowIdentity identity;   // what the window was when taken: a window with another is a stranger
        std::u16string appTitle;   // the title the window's application gave it, as the catalogue shows it
        std::u16string written;    // the title the rule gives it
        SetBackLimiter limiter;
        std::optional<Clock::time_point> setBackAt;  // a set-back held back by the limiter
        // A change of its title was announced while it was held (Windows'
        // DefWindowProc announces every title it stores, the keeper's own):
        // a desktop that may leave titles unannounced needs no look at it.
        bool announced = false;
    };

    // Rules that reach someReaches windows, none holding one (what is known
    // of windows that refused or were renamed is kept: it is the windows',
    // not the rules'). A count alone: rules of the first window.
    void reset(std::vector<Rule::Windows> someReaches);
    void reset(std::size_t aRuleCount) { reset(std::vector<Rule::Windows>(aRuleCount, Rule::Windows::first)); }
    // One more rule of the first window after the others, holding nothing yet; returns its place.
    std::size_t addRule();

    // aRule holds aWindow from now on as its number aNumber, which has
    // aWritten for its application's anAppTitle. A window held by another
    // rule is taken from it; a rule of the first window lets its earlier
    // window go.
    void hold(std::size_t aRule, platform::WindowHandle aWindow, WindowIdentity anIdentity, std::u16string anAppTitle,
              std::u16string aWritten, std::uint32_t aNumber = 1);
    // aWindow is held by no rule now; its number is free again.
    void release(platform::WindowHandle aWindow);
    // aRule holds aWindow as aHold has it (a rule kept over a reload).
    void carry(std::size_t aRule, platform::WindowHandle aWindow, Hold aHold);

    std::size_t size() const { return fRules.size(); }
    // The hold of aWindow; nullptr when no rule holds it.
    const Hold* holdOf(platform::WindowHandle aWindow) const;
    std::optional<std::size_t> holderOf(platform::WindowHandle aWindow) const;
    bool isHeld(platform::WindowHandle aWindow) const { return fHeld.count(aWindow) != 0; }
    // The window a rule of the first window holds (for one of every window:
    // the one it took last).
    std::optional<platform::WindowHandle> windowOf(std::size_t aRule) const { return fRules[aRule].last; }
    bool holdsAny(std::size_t aRule) const { return fRules[aRule].count != 0; }
    // Every held window and its hold.
    const std::unordered_map<platform::WindowHandle, Hold>& heldWindows() const { return fHeld; }
    // The number a window aRule takes now gets: the lowest no window of it has.
    std::uint32_t freeNumber(std::size_t aRule) const;

    // aWindow, which a rule holds, reads as it does now, and aPattern is the
    // rule's new title. Returns when to set its title back: at aNow, later
    // (the rate limit), or nullopt when the window has it.
    // aWholeTitle gives the window's whole title when it is all its
    // application's (see placeholderTitle).
    using WholeTitle = std::function<std::u16string()>;
    std::optional<Clock::time_point> titleRead(const unitWindowFinder::TLiveCatalogue::Window& aWindow,
                                               const TitleRecipe& aPattern, Clock::time_point aNow,
                                               const WholeTitle& aWholeTitle);
    // The first half of titleRead, without the rate limit: true when the
    // window does not read as the title its rule gives it now.
    bool titleSeen(const unitWindowFinder::TLiveCatalogue::Window& aWindow, const TitleRecipe& aPattern,
                   const WholeTitle& aWholeTitle);

    // aWindow, which a rule holds, reads as the title the rule gives it: as a
    // read gives a title back, which keeps only so much of a long one.
    bool readsAsWritten(const unitWindowFinder::TLiveCatalogue::Window& aWindow) const;

    // The held windows whose set-back held back by the limiter is due by
    // aNow, earliest first; they are no longer pending.
    std::vector<platform::WindowHandle> takeDue(Clock::time_point aNow);
    // The earliest pending set-back.
    std::optional<Clock::time_point> nextSetBack() const;

    // A change of held aWindow was announced.
    void heard(platform::WindowHandle aWindow) { fHeld.at(aWindow).announced = true; }

    // aWindow's title was written at aNow: it counts against its rate limit.
    void wrote(platform::WindowHandle aWindow, Clock::time_point aNow);

    // What the keeper last gave a window that still exists, held or not.
    struct Renamed {
        WindowIdentity identity;
        std::u16string appTitle;  // its application's title, as the catalogue shows it
        std::u16string written;
    };
    const Renamed* renamedBefore(platform::WindowHandle aWindow) const;
    const std::unordered_map<platform::WindowHandle, Renamed>& renamedWindows() const { return fRenamed; }

    // aWindow refused a new title at aNow; for good (anElevated) when its
    // program has more rights: no change of its title makes it accept.
    void refused(const unitWindowFinder::TLiveCatalogue::Window& aWindow, Clock::time_point aNow,
                 bool anElevated = false);
    // aWindow is not to be tried now: it refused and its title and identity
    // are the same since (its identity alone, refused for good), or it
    // refused as often as it may be tried.
    bool keepsRefusing(const unitWindowFinder::TLiveCatalogue::Window& aWindow, Clock::time_point aNow) const;
    // aWindow refused a title since it was last forgotten.
    bool refusedBefore(platform::WindowHandle aWindow) const { return fRefusals.count(aWindow) != 0; }
    // The window is gone: nothing is kept about it.
    void forget(platform::WindowHandle aWindow);

private:
    void remember(platform::WindowHandle aWindow, const Hold& aHold);
    void setBackAt(platform::WindowHandle aWindow, Hold& aHold, std::optional<Clock::time_point> aTime);
    void takeNumber(std::size_t aRule, std::uint32_t aNumber);
    void freeNumberOf(std::size_t aRule, std::uint32_t aNumber);

    // What one rule holds. Its numbers in use are those below fNextUnused
    // but the ones in free: the lowest free number is found in log time,
    // however many windows the rule holds.
    struct RuleHolds {
        Rule::Windows reach = Rule::Windows::first;
        std::size_t count = 0;
        std::optional<platform::WindowHandle> last;
        std::uint32_t nextUnused = 1;
        std::set<std::uint32_t> free;
    };

    struct Refusal {
        std::u16string title;  // as it read when it refused
        WindowIdentity identity;
        SetBackLimiter limiter;
        bool forGood = false;
    };

    std::vector<RuleHolds> fRules;
    std::unordered_map<platform::WindowHandle, Hold> fHeld;
    std::set<std::pair<Clock::time_point, platform::WindowHandle>> fPending;  // held-back set-backs, by time
    std::unordered_map<platform::WindowHandle, Refusal> fRefusals;
    std::unordered_map<platform::WindowHandle, Renamed> fRenamed;
};

// What the catalogue's window is known by besides its handle.
WindowIdentity identityOf(const unitWindowFinder::TLiveCatalogue::Window& aWindow);

// aPattern filled from the catalogue's window with anAppTitle as its title
// and aNumber as its %n%.
std::u16string titleFor(const TitleRecipe& aPattern, const unitWindowFinder::TLiveCatalogue::Window& aWindow,
                        std::u16string_view anAppTitle, std::uint32_t aNumber = 1);

// The title the application meant when its window reads aTitle while it had
// aPreviousAppTitle and was given aWritten, if it kept what it was given and
// added to it: its own title with the addition. nullopt when aTitle does not
// hold aWritten (then aTitle is all the application's own).
std::optional<std::u16string> appTitleFrom(const std::u16string& aTitle, const std::u16string& aPreviousAppTitle,
                                           const std::u16string& aWritten);

}  // namespace quelvane
