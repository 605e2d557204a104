#include "tool/watch_mode.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tool/rename_and_report.h"
#include "tool/rule_file.h"
#include "tool/rule_file_monitor.h"
#include "tool/rule_processing.h"
#include "tool/title_placeholders.h"
#include "tool/window_holds.h"
#include "window_catalogue/live_catalogue.h"
#include "window_catalogue/window_finder.h"

namespace quelvane {
namespace {

using Clock = platform::DesktopWatch::Clock;
using platform::WindowHandle;
using unitWindowFinder::TLiveCatalogue;

// The loop: the desktop's events kept in the live catalogue, the holds set
// back, the rules that hold nothing looking again, the rule file read again.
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
            if (report.ruleFileTouched) fRuleFile.touched(fWatch.now());
            handleWindowEvents(report.windows());
            for (const std::size_t rule : fHolds.takeDue(fWatch.now())) setBack(rule);
            if (fRuleFile.dueAndChanged(fWatch.now())) reload();
        }
    }

private:
    // The same pass as a plain run on aFinder's catalogue: every section's lines.
    void firstPass(const unitWindowFinder::TWindowFinder& aFinder) {
        fHolds.reset(0);
        fRules.clear();
        fRuleFile.markRead();
        fCatalogue.reset(aFinder.visitedWindows());
        const RuleFile file = openRuleFile(fRuleFile.path());
        if (!file.rules) {
            fOutput.writeLine(file.problem);
            return;
        }
        std::vector<RuleOutcome> outcomes = processRuleFile(*file.rules, aFinder, fDesktop, fOutput);
        fHolds.reset(outcomes.size());
        for (std::size_t rule = 0; rule < outcomes.size(); ++rule) {
            RuleOutcome& outcome = outcomes[rule];
            fRules.push_back(std::move(outcome.rule));
            // A window renamed by several rules belongs to the last of them.
            if (outcome.renamed) fHolds.hold(rule, *outcome.renamed, std::move(outcome.appTitle), std::move(outcome.written));
        }
        // The renames are not in the catalogue yet, and not every desktop
        // announces a title it was given.
        for (const auto& [window, rule] : fHolds.heldWindows()) fCatalogue.refresh(window);
    }

    std::optional<Clock::time_point> nextDeadline() const {
        const std::optional<Clock::time_point> setBack = fHolds.nextSetBack();
        const std::optional<Clock::time_point> look = fRuleFile.deadline();
        if (!setBack || !look) return setBack ? setBack : look;
        return std::min(*setBack, *look);
    }

    void handleWindowEvents(const std::vector<platform::WindowEvent>& someEvents) {
        std::vector<WindowHandle> candidates;  // windows an unheld rule may now take
        std::vector<std::size_t> lostWindow;   // rules whose window closed
        for (const platform::WindowEvent& event : someEvents) {
            const std::vector<WindowHandle> affected = event.change == platform::WindowChange::closed
                                                           ? fCatalogue.remove(event.handle)
                                                           : fCatalogue.refresh(event.handle);
            candidates.insert(candidates.end(), affected.begin(), affected.end());
            const std::optional<std::size_t> rule = fHolds.holderOf(event.handle);
            if (!rule) continue;
            const TLiveCatalogue::Window* window = fCatalogue.find(event.handle);
            if (window == nullptr) {
                fHolds.release(*rule);
                lostWindow.push_back(*rule);
                continue;
            }
            const std::optional<Clock::time_point> setBackAt =
                fHolds.titleRead(*rule, *window, fRules[*rule].newTitle, fWatch.now());
            if (setBackAt && *setBackAt <= fWatch.now()) setBack(*rule);
        }
        retryUnheldRules(candidates, lostWindow);
    }

    void setBack(std::size_t aRule) {
        const WindowHolds::Hold& hold = fHolds[aRule];
        const WindowHandle handle = *hold.window;
        const TLiveCatalogue::Window* window = fCatalogue.find(handle);
        if (window == nullptr || window->title == hold.written) return;
        fHolds.wrote(aRule, fWatch.now());
        const platform::SetTitleResult result =
            renameAndReport(fRules[aRule].section, handle, hold.written, nullptr, fDesktop, fOutput);
        if (result.succeeded()) {
            fCatalogue.refresh(handle);
            return;
        }
        fHolds.release(aRule);
        // A window that is gone frees the rule for another; one that refused
        // is tried again only when the desktop changes.
        if (result.windowGone()) fCatalogue.remove(handle);
    }

    bool workable(std::size_t aRule) const {
        return fRules[aRule].problem == Rule::Problem::none && !fHolds[aRule].window;
    }

    // A rule without a window looks again, in the whole catalogue, when a
    // window it could take has changed, or when its own window closed.
    void retryUnheldRules(const std::vector<WindowHandle>& someCandidates, std::vector<std::size_t> someLost) {
        std::vector<WindowHandle> candidates;
        for (const WindowHandle handle : someCandidates) {
            if (!fHolds.isHeld(handle) && fCatalogue.isCatalogued(handle)) candidates.push_back(handle);
        }
        if (candidates.empty() && someLost.empty()) return;
        releaseSilentlyClosedWindows(candidates, someLost);
        for (std::size_t rule = 0; rule < fRules.size(); ++rule) {
            if (!workable(rule)) continue;
            const bool lostItsWindow = std::find(someLost.begin(), someLost.end(), rule) != someLost.end();
            if (!lostItsWindow && !couldTake(rule, candidates)) continue;
            const unitWindowFinder::TCriteriaMatcher matcher(fRules[rule].criteria);
            const TLiveCatalogue::Window* found =
                fCatalogue.firstMatch(matcher, [this](WindowHandle aHandle) { return fHolds.isHeld(aHandle); });
            if (found != nullptr) take(rule, *found);
        }
    }

    // Looked up each time: a rename by an earlier rule changes the catalogue.
    bool couldTake(std::size_t aRule, const std::vector<WindowHandle>& someCandidates) const {
        const unitWindowFinder::TCriteriaMatcher matcher(fRules[aRule].criteria);
        return std::any_of(someCandidates.begin(), someCandidates.end(), [&](WindowHandle aHandle) {
            const TLiveCatalogue::Window* window = fCatalogue.find(aHandle);
            return window != nullptr && !fHolds.isHeld(aHandle) &&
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
            fHolds.release(rule);
            someLost.push_back(rule);
            for (const WindowHandle handle : affected) {
                if (!fHolds.isHeld(handle) && fCatalogue.isCatalogued(handle)) someCandidates.push_back(handle);
            }
        }
    }

    void take(std::size_t aRule, const TLiveCatalogue::Window& aWindow) {
        const WindowHandle handle = aWindow.handle;
        std::u16string appTitle = aWindow.windowTitle;
        std::u16string newTitle = expandTitle(fRules[aRule].newTitle, appTitle, aWindow.exeName, aWindow.windowClass);
        const platform::SetTitleResult result =
            renameAndReport(fRules[aRule].section, handle, newTitle, nullptr, fDesktop, fOutput);
        if (!result.succeeded()) {
            if (result.windowGone()) fCatalogue.remove(handle);
            return;
        }
        fHolds.hold(aRule, handle, std::move(appTitle), std::move(newTitle));
        fHolds.wrote(aRule, fWatch.now());
        fCatalogue.refresh(handle);
    }

    void reload() {
        // The windows may have changed in any way since: a fresh catalogue.
        unitWindowFinder::TWindowFinder finder(fDesktop);
        finder.loadWindowList();
        firstPass(finder);
    }

    RuleFileMonitor fRuleFile;
    platform::Desktop& fDesktop;
    platform::DesktopWatch& fWatch;
    platform::LineWriter& fOutput;
    TLiveCatalogue fCatalogue;
    std::vector<Rule> fRules;
    WindowHolds fHolds;  // one per rule
};

}  // namespace

int runWatch(const std::filesystem::path& aRuleFile, const unitWindowFinder::TWindowFinder& aFinder,
             platform::Desktop& aDesktop, platform::DesktopWatch& aWatch, platform::LineWriter& anOutput) {
    return WatchSession(aRuleFile, aDesktop, aWatch, anOutput).run(aFinder);
}

}  // namespace quelvane
