#include "tool/watch_mode.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ini_file.h"
#include "tool/rule_file.h"
#include "tool/rule_processing.h"
#include "tool/set_back_limiter.h"
#include "tool/title_placeholders.h"
#include "window_catalogue/live_catalogue.h"
#include "window_catalogue/window_finder.h"

namespace quelvane {
namespace {

using Clock = platform::DesktopWatch::Clock;
using platform::WindowHandle;
using unitWindowFinder::TLiveCatalogue;

// Editors write a rule file in several steps; it is read once they settle.
constexpr Clock::duration kRuleFileSettle = std::chrono::milliseconds(150);

// What the rule file is now, to tell a save from an unrelated change in its
// directory (Windows reports those too).
struct RuleFileState {
    bool exists = false;
    std::filesystem::file_time_type written{};
    std::string content;
    bool operator==(const RuleFileState&) const = default;
};

RuleFileState ruleFileState(const std::filesystem::path& aRuleFile) {
    RuleFileState state;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(aRuleFile, error);
    if (error || !std::filesystem::is_regular_file(status)) return state;
    state.exists = true;
    state.written = std::filesystem::last_write_time(aRuleFile, error);
    const std::uintmax_t size = std::filesystem::file_size(aRuleFile, error);
    // A file larger than a rule file may be is not compared.
    if (error || size > platform::kIniFileSizeLimit) return state;
    std::ifstream file(aRuleFile, std::ios::binary);
    state.content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return state;
}

struct Hold {
    std::optional<WindowHandle> window;
    std::u16string appTitle;  // the title the window's application gave it, as the catalogue shows it
    std::u16string written;   // the title this rule gives it
    SetBackLimiter limiter;
    std::optional<Clock::time_point> setBackAt;  // a set-back held back by the limiter
};

class WatchSession {
public:
    WatchSession(const std::filesystem::path& aRuleFile, platform::Desktop& aDesktop, platform::DesktopWatch& aWatch,
                 platform::LineWriter& anOutput)
        : fRuleFile(aRuleFile), fDesktop(aDesktop), fWatch(aWatch), fOutput(anOutput), fCatalogue(aDesktop) {}

    int run(const unitWindowFinder::TWindowFinder& aFinder) {
        firstPass(aFinder);
        for (;;) {
            const platform::WatchReport report = fWatch.wait(nextDeadline());
            if (report.stopRequested) return 0;
            if (report.ruleFileTouched) fReloadAt = fWatch.now() + kRuleFileSettle;
            handleWindowEvents(report.windows);
            setBackDueWindows();
            if (fReloadAt && *fReloadAt <= fWatch.now()) {
                fReloadAt.reset();
                reloadIfChanged();
            }
        }
    }

private:
    // The same pass as a plain run on aFinder's catalogue: every section's lines.
    void firstPass(const unitWindowFinder::TWindowFinder& finder) {
        fHolds.clear();
        fHolder.clear();
        fRules.clear();
        fRuleFileSeen = ruleFileState(fRuleFile);
        fCatalogue.reset(finder.visitedWindows());
        const RuleFile file = openRuleFile(fRuleFile);
        if (!file.rules) {
            fOutput.writeLine(file.problem);
            return;
        }
        std::vector<RuleOutcome> outcomes = processRuleFile(*file.rules, finder, fDesktop, fOutput);
        fHolds.assign(outcomes.size(), Hold{});
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            fRules.push_back(std::move(outcomes[i].rule));
            if (!outcomes[i].renamed) continue;
            const WindowHandle window = *outcomes[i].renamed;
            // A window renamed by several rules belongs to the last of them.
            const auto previous = fHolder.find(window);
            if (previous != fHolder.end()) fHolds[previous->second] = Hold{};
            const unitWindowFinder::TWindowRec* record = nullptr;
            for (std::int32_t k = 0; k < finder.count() && record == nullptr; ++k) {
                if (finder.getItem(k).currentHandle() == window) record = &finder.getItem(k);
            }
            Hold& hold = fHolds[i];
            hold.window = window;
            hold.appTitle = record != nullptr ? record->windowTitle() : std::u16string();
            hold.written = expandTitle(fRules[i].newTitle, hold.appTitle, record ? record->exeName() : u"",
                                       record ? record->windowClass() : u"");
            fHolder[window] = i;
        }
        // The renames are not in the catalogue yet, and not every desktop
        // announces a title it was given.
        for (const auto& [window, rule] : fHolder) fCatalogue.refresh(window);
    }

    std::optional<Clock::time_point> nextDeadline() const {
        std::optional<Clock::time_point> deadline = fReloadAt;
        for (const Hold& hold : fHolds) {
            if (hold.setBackAt && (!deadline || *hold.setBackAt < *deadline)) deadline = hold.setBackAt;
        }
        return deadline;
    }

    void handleWindowEvents(const std::vector<platform::WindowEvent>& someEvents) {
        std::vector<WindowHandle> candidates;  // windows an unheld rule may now take
        std::vector<std::size_t> lostWindow;   // rules whose window closed
        std::unordered_set<WindowHandle> seen;
        for (const platform::WindowEvent& event : someEvents) {
            if (!seen.insert(event.handle).second) continue;  // read each window once per batch
            const std::vector<WindowHandle> affected = event.change == platform::WindowChange::closed
                                                           ? fCatalogue.remove(event.handle)
                                                           : fCatalogue.refresh(event.handle);
            candidates.insert(candidates.end(), affected.begin(), affected.end());
            const auto holder = fHolder.find(event.handle);
            if (holder == fHolder.end()) continue;
            const std::size_t rule = holder->second;
            if (fCatalogue.find(event.handle) == nullptr) {
                release(rule);
                lostWindow.push_back(rule);
            } else {
                heldWindowChanged(rule);
            }
        }
        retryUnheldRules(candidates, lostWindow);
    }

    // The application may have set a title of its own: work out the title
    // it meant, so that what this rule wrote never feeds into the next title.
    void heldWindowChanged(std::size_t aRule) {
        Hold& hold = fHolds[aRule];
        const TLiveCatalogue::Window& window = *fCatalogue.find(*hold.window);
        if (window.title == hold.written) return;  // this rule's own title, or nothing new
        std::u16string appTitle = window.windowTitle;
        const std::size_t ours = hold.written.empty() ? std::u16string::npos : window.title.find(hold.written);
        if (ours != std::u16string::npos) {
            // It kept what it was given and added to it.
            appTitle = window.title.substr(0, ours) + hold.appTitle + window.title.substr(ours + hold.written.size());
        }
        hold.appTitle = appTitle;
        hold.written = expandTitle(fRules[aRule].newTitle, hold.appTitle, window.exeName, window.windowClass);
        if (window.title == hold.written) return;
        const Clock::time_point now = fWatch.now();
        const Clock::time_point allowed = hold.limiter.nextAllowed(now);
        if (allowed <= now) {
            setBack(aRule);
        } else {
            hold.setBackAt = allowed;
        }
    }

    void setBackDueWindows() {
        const Clock::time_point now = fWatch.now();
        for (std::size_t rule = 0; rule < fHolds.size(); ++rule) {
            if (fHolds[rule].setBackAt && *fHolds[rule].setBackAt <= now) setBack(rule);
        }
    }

    void setBack(std::size_t aRule) {
        Hold& hold = fHolds[aRule];
        hold.setBackAt.reset();
        const TLiveCatalogue::Window* window = fCatalogue.find(*hold.window);
        if (window == nullptr || window->title == hold.written) return;
        hold.limiter.take(fWatch.now());
        fOutput.writeLine(u"Processing " + fRules[aRule].section);
        const WindowHandle handle = *hold.window;
        const std::optional<std::uint32_t> failure = fDesktop.setWindowText(handle, hold.written);
        if (failure) {
            fOutput.writeLine(setTitleFailureLine(*failure));
            release(aRule);
            // A window that is gone frees the rule for another; one that
            // refused is tried again only when the desktop changes.
            if (*failure == fDesktop.windowGoneError()) fCatalogue.remove(handle);
            return;
        }
        fOutput.writeLine(u"-- Success");
        fCatalogue.refresh(handle);
    }

    void release(std::size_t aRule) {
        Hold& hold = fHolds[aRule];
        if (hold.window) fHolder.erase(*hold.window);
        hold = Hold{};
    }

    bool workable(std::size_t aRule) const {
        return fRules[aRule].problem == Rule::Problem::none && !fHolds[aRule].window;
    }

    // A rule without a window looks again, in the whole catalogue, when a
    // window it could take has changed, or when its own window closed.
    void retryUnheldRules(const std::vector<WindowHandle>& someCandidates, std::vector<std::size_t> someLost) {
        std::vector<WindowHandle> candidates;
        for (const WindowHandle handle : someCandidates) {
            if (fHolder.count(handle) == 0 && fCatalogue.isCatalogued(handle)) candidates.push_back(handle);
        }
        if (candidates.empty() && someLost.empty()) return;
        releaseSilentlyClosedWindows(candidates, someLost);
        for (std::size_t rule = 0; rule < fRules.size(); ++rule) {
            if (!workable(rule)) continue;
            const bool lostItsWindow = std::find(someLost.begin(), someLost.end(), rule) != someLost.end();
            if (!lostItsWindow && !couldTake(rule, candidates)) continue;
            const unitWindowFinder::TCriteriaMatcher matcher(fRules[rule].criteria);
            const TLiveCatalogue::Window* found =
                fCatalogue.firstMatch(matcher, [this](WindowHandle aHandle) { return fHolder.count(aHandle) != 0; });
            if (found != nullptr) take(rule, *found);
        }
    }

    // Looked up each time: a rename by an earlier rule changes the catalogue.
    bool couldTake(std::size_t aRule, const std::vector<WindowHandle>& someCandidates) const {
        const unitWindowFinder::TCriteriaMatcher matcher(fRules[aRule].criteria);
        return std::any_of(someCandidates.begin(), someCandidates.end(), [&](WindowHandle aHandle) {
            const TLiveCatalogue::Window* window = fCatalogue.find(aHandle);
            return window != nullptr && fHolder.count(aHandle) == 0 &&
                   matcher.matches(window->exeName, window->windowTitle, window->windowClass);
        });
    }

    // Wine announces no closed window: before a rule passes over a window it
    // could take because it holds one, its own is read again. One read per
    // such rule, only when a window it could take has changed.
    void releaseSilentlyClosedWindows(std::vector<WindowHandle>& someCandidates, std::vector<std::size_t>& someLost) {
        for (std::size_t rule = 0; rule < fRules.size(); ++rule) {
            const std::optional<WindowHandle> held = fHolds[rule].window;
            if (!held || fRules[rule].problem != Rule::Problem::none || !couldTake(rule, someCandidates)) continue;
            const std::vector<WindowHandle> affected = fCatalogue.refresh(*held);
            if (fCatalogue.find(*held) != nullptr) continue;
            release(rule);
            someLost.push_back(rule);
            for (const WindowHandle handle : affected) {
                if (fHolder.count(handle) == 0 && fCatalogue.isCatalogued(handle)) someCandidates.push_back(handle);
            }
        }
    }

    void take(std::size_t aRule, const TLiveCatalogue::Window& aWindow) {
        const WindowHandle handle = aWindow.handle;
        const std::u16string appTitle = aWindow.windowTitle;
        const std::u16string newTitle = expandTitle(fRules[aRule].newTitle, appTitle, aWindow.exeName, aWindow.windowClass);
        fOutput.writeLine(u"Processing " + fRules[aRule].section);
        const std::optional<std::uint32_t> failure = fDesktop.setWindowText(handle, newTitle);
        if (failure) {
            fOutput.writeLine(setTitleFailureLine(*failure));
            if (*failure == fDesktop.windowGoneError()) fCatalogue.remove(handle);
            return;
        }
        fOutput.writeLine(u"-- Success");
        Hold& hold = fHolds[aRule];
        hold.window = handle;
        hold.appTitle = appTitle;
        hold.written = newTitle;
        hold.limiter.take(fWatch.now());
        fHolder[handle] = aRule;
        fCatalogue.refresh(handle);
    }

    void reloadIfChanged() {
        const RuleFileState now = ruleFileState(fRuleFile);
        if (now == fRuleFileSeen) return;
        if (!now.exists && !fRuleFileSeen.exists) return;
        // The windows may have changed in any way since: a fresh catalogue.
        unitWindowFinder::TWindowFinder finder(fDesktop);
        finder.loadWindowList();
        firstPass(finder);
    }

    const std::filesystem::path fRuleFile;
    platform::Desktop& fDesktop;
    platform::DesktopWatch& fWatch;
    platform::LineWriter& fOutput;
    TLiveCatalogue fCatalogue;
    std::vector<Rule> fRules;
    std::vector<Hold> fHolds;                            // one per rule
    std::unordered_map<WindowHandle, std::size_t> fHolder;  // window -> the rule holding it
    RuleFileState fRuleFileSeen;
    std::optional<Clock::time_point> fReloadAt;
};

}  // namespace

int runWatch(const std::filesystem::path& aRuleFile, const unitWindowFinder::TWindowFinder& aFinder,
             platform::Desktop& aDesktop, platform::DesktopWatch& aWatch, platform::LineWriter& anOutput) {
    return WatchSession(aRuleFile, aDesktop, aWatch, anOutput).run(aFinder);
}

}  // namespace quelvane
