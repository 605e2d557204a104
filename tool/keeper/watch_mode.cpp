#include "tool/keeper/watch_mode.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tool/title_memory/app_title_view.h"
#include "tool/rules/display_text.h"
#include "tool/rules/rename_and_report.h"
#include "tool/authoring/rule_check.h"
#include "tool/rules/rule_file.h"
#include "tool/keeper/rule_file_monitor.h"
#include "tool/keeper/rule_pairing.h"
#include "tool/rules/rule_processing.h"
#include "tool/keeper/named_windows.h"
#include "tool/keeper/set_back_log.h"
#include "tool/title_memory/title_records.h"
#include "tool/keeper/window_holds.h"
#include "window_catalogue/live_catalogue.h"
#include "window_catalogue/window_finder.h"

namespace quelvane {
namespace {

using Clock = platform::DesktopWatch::Clock;

// A stop must end the keeper within the 5 s /STOP waits for: the titles are
// given back for at most this long.
constexpr Clock::duration kGiveBackTime = std::chrono::seconds(3);
// Where the desktop may leave a change unannounced, the keeper looks at what
// it holds this often: a missed change is set back within 1 s and the time
// a title takes to write (within the rate limit's burst).
constexpr Clock::duration kCheckPace = std::chrono::seconds(1);
using platform::WindowHandle;
using unitWindowFinder::TLiveCatalogue;
// A held window carried over a reload, and its hold.
using Carried = std::pair<WindowHandle, WindowHolds::Hold>;

// Lines held back, to be written only if they turn out to matter.
class KeptLines final : public platform::LineWriter {
public:
    void writeLine(std::u16string_view aLine) override { fLines.emplace_back(aLine); }
    void writeTo(platform::LineWriter& anOutput) const {
        for (const std::u16string& line : fLines) anOutput.writeLine(line);
    }

private:
    std::vector<std::u16string> fLines;
};

// The loop: the desktop's events kept in the live catalogue, the holds set
// back, the rules that hold nothing looking again, the rule file read again.
class WatchSession {
public:
    WatchSession(const std::filesystem::path& anApplicationDirectory, platform::Desktop& aDesktop,
                 platform::DesktopWatch& aWatch, platform::LineWriter& anOutput)
        : fRuleFile([anApplicationDirectory] { return ruleFilePath(anApplicationDirectory); }),
          fDesktop(aDesktop),
          fWatch(aWatch),
          fOutput(anOutput),
          fCatalogue(aDesktop) {}

    int run(const unitWindowFinder::TWindowFinder& aFinder) {
        sayIfNoTitleRecords(fDesktop, fOutput);
        fRuleFile.markRead();
        // One read of the bytes gives both the rules and their problems.
        const CheckedRuleFile checked = readCheckedRuleFile(fRuleFile.path());
        const RuleFile& file = checked.file;
        if (file.rules) {
            writeRuleFileProblems(checked.lint, *file.rules, fOutput);
            firstPass(withNamedHolds(readRules(*file.rules)), aFinder, {});
        } else {
            reportProblem(file);
            fCatalogue.reset(aFinder.visitedWindows());
        }
        for (;;) {
            showState();
            scheduleCheck();
            const platform::WatchReport report = fWatch.wait(fPaused ? std::nullopt : nextDeadline());
            if (report.stopRequested) {
                writeSetBackCounts(fSetBackLog.takeAll());
                // Nothing the keeper wrote outlives it, but a stop is
                // answered in time: what is left keeps its records, for
                // /RESTORE or the next start.
                const GivenBack given = giveBackAll(fWatch.now() + kGiveBackTime);
                if (given.left != 0) {
                    fOutput.writeLine(u"** " + decimal(given.left) +
                                      u" titles not given back in time: quelvane /RESTORE gives them back");
                }
                fOutput.writeLine(stoppedLine(report.stopCause, given.done));
                return 0;
            }
            if (report.pauseRequested && *report.pauseRequested != fPaused) {
                fPaused = *report.pauseRequested;
                fOutput.writeLine(fPaused ? u"-- Paused: no title is kept until resumed" : u"-- Resumed");
                // Paused, the applications have their own titles; resuming
                // takes the windows again, each rule of every window giving
                // its windows the numbers they had.
                if (fPaused) {
                    fHeldBeforePause.assign(fHolds.heldWindows().begin(), fHolds.heldWindows().end());
                    giveBackAll();
                }
                // Whatever changed meanwhile is looked at afresh.
                if (!fPaused) {
                    reload(true);
                    continue;
                }
            }
            for (const platform::WindowHoldRequest& request : report.holdRequests) takeHoldRequest(request);
            // Paused, nothing is renamed or set back; the rule file and
            // every window are read afresh on resuming. A reload asked for
            // meanwhile is that one: said so, not dropped unseen.
            if (fPaused) {
                if (report.reloadRequested) fOutput.writeLine(u"-- Paused: the rule file is read again on resuming");
                continue;
            }
            if (report.reloadRequested) {
                fOutput.writeLine(u"-- Reading the rule file again, as asked");
                reload(true);
                continue;
            }
            if (report.ruleFileTouched) fRuleFile.touched(fWatch.now());
            handleWindowEvents(report.windows(), true);
            if (fNextCheck && *fNextCheck <= fWatch.now()) checkHeldWindows();
            for (const WindowHandle window : fHolds.takeDue(fWatch.now())) {
                if (fHolds.isHeld(window)) setBack(window);
            }
            writeSetBackCounts(fSetBackLog.takeDue(fWatch.now()));
            if (fRuleFile.dueAndChanged(fWatch.now())) reload(false);
        }
    }

private:
    // The same pass as a plain run on aFinder's catalogue: every section's
    // lines, but for the rules someCarried already holds windows for (a rule
    // kept as it was over a reload), which keep them and write nothing
    // (unless a rule renames their window: the last rename wins), or with
    // aReportCarried their lines as a run of them would be, writing only a
    // title that is not right. A kept rule of every window then takes the
    // matching windows nothing holds. A rule of every window applied again
    // numbers the windows of someKeptNumbers (one set per rule) as they were.
    void firstPass(std::vector<Rule> someRules, const unitWindowFinder::TWindowFinder& aFinder,
                   std::vector<std::vector<Carried>> someCarried, std::vector<KeptNumbers> someKeptNumbers = {},
                   bool aReportCarried = false) {
        fRules = std::move(someRules);
        std::vector<Rule::Windows> reaches;
        for (const Rule& rule : fRules) reaches.push_back(rule.windows);
        fHolds.reset(std::move(reaches));
        someCarried.resize(fRules.size());
        someKeptNumbers.resize(fRules.size());
        fCatalogue.reset(aFinder.visitedWindows());
        fUnreadTitles.clear();  // read afresh
        // Command lines are read once per process however many passes ask.
        aFinder.commandLines().adopt(fCatalogue.commandLines());
        for (std::size_t rule = 0; rule < fRules.size(); ++rule) {
            for (const Carried& carried : someCarried[rule]) fHolds.carry(rule, carried.first, carried.second);
        }
        for (std::size_t rule = 0; rule < fRules.size(); ++rule) {
            if (!someCarried[rule].empty()) {
                if (aReportCarried) reportCarried(rule, someCarried[rule]);
                continue;
            }
            if (isNamedHold(rule)) continue;  // taken below, once every rule of the file has been
            RuleOutcome outcome = applyRule(fRules[rule], aFinder, fDesktop, fOutput, someKeptNumbers[rule], true);
            // A window renamed by several rules belongs to the last of them.
            for (RenamedWindow& renamed : outcome.renamed) {
                fHolds.hold(rule, renamed.handle, std::move(renamed.identity), std::move(renamed.appTitle),
                            std::move(renamed.written), renamed.number);
            }
            for (const WindowHandle handle : outcome.refused) {
                const TLiveCatalogue::Window* refusing = fCatalogue.find(handle);
                const bool elevated = std::find(outcome.elevated.begin(), outcome.elevated.end(), handle) !=
                                      outcome.elevated.end();
                if (refusing != nullptr) fHolds.refused(*refusing, fWatch.now(), elevated);
            }
        }
        fCatalogue.commandLines().adopt(aFinder.commandLines());
        // The renames are not in the catalogue yet, and not every desktop
        // announces a title it was given.
        for (const auto& [window, hold] : fHolds.heldWindows()) fCatalogue.refresh(window);
        // The last rule that matches a window holds it, as in a plain run.
        for (std::size_t rule = fRules.size(); rule-- > 0;) {
            if (someCarried[rule].empty() || !reachesEvery(rule)) continue;
            const std::vector<WindowHandle> eligible = fCatalogue.eligible();
            for (const WindowHandle handle : eligible) takeIfMatching(rule, handle);
        }
        for (std::size_t rule = fFileRules; rule < fRules.size(); ++rule) {
            if (someCarried[rule].empty()) takeNamed(rule);
        }
    }

    bool isNamedHold(std::size_t aRule) const { return aRule >= fFileRules; }

    // someFileRules, then a rule for each window /RENAME asked to hold that is still there.
    std::vector<Rule> withNamedHolds(std::vector<Rule> someFileRules) {
        fFileRules = someFileRules.size();
        std::erase_if(fNamed, [this](const NamedWindow& aNamed) {
            const TLiveCatalogue::Window* window = fCatalogue.find(aNamed.handle);
            return window == nullptr || !(identityOf(*window) == aNamed.identity);
        });
        for (const NamedWindow& named : fNamed) someFileRules.push_back(namedRule(named));
        return someFileRules;
    }

    void forgetNamed(WindowHandle aHandle) {
        std::erase_if(fNamed, [aHandle](const NamedWindow& aNamed) { return aNamed.handle == aHandle; });
    }

    // aRule, a named window's, takes it if it is still the window it was.
    void takeNamed(std::size_t aRule) {
        const auto named = std::find_if(fNamed.begin(), fNamed.end(), [&](const NamedWindow& aNamed) {
            return namedRule(aNamed).section == fRules[aRule].section;
        });
        if (named == fNamed.end()) return;
        const TLiveCatalogue::Window* window = fCatalogue.find(named->handle);
        if (window != nullptr && identityOf(*window) == named->identity) take(aRule, *window);
    }

    // /RENAME renamed a window no rule can name, leaving the title on its
    // record, and asks it held (or, forgetting it, let go).
    void takeHoldRequest(platform::WindowHoldRequest aRequest) {
        const WindowHandle handle = aRequest.window;
        forgetNamed(handle);
        const std::optional<std::size_t> holder = fHolds.holderOf(handle);
        if (!aRequest.hold) {
            // Its own title is given back by /RENAME, which asked.
            if (holder && isNamedHold(*holder)) {
                fHolds.release(handle);
                fHolds.forget(handle);
                fOutput.writeLine(u"-- Let go as /RENAME asked: " + windowNamed(handle));
            }
            return;
        }
        fCatalogue.refresh(handle);
        const TLiveCatalogue::Window* window = fCatalogue.find(handle);
        const std::optional<platform::TitleRecord> record = fDesktop.titleRecord(handle);
        const std::u16string what = windowNamed(handle);
        if (window == nullptr || !window->eligible || !record || record->written.empty()) {
            fOutput.writeLine(u"** /RENAME asked to hold " + what + u", but " +
                              (window == nullptr || !window->eligible ? u"rules cannot take it"
                                                                      : u"it has no record of the title it was given") +
                              u": it is not held");
            return;
        }
        fNamed.push_back({handle, identityOf(*window), record->written});
        if (fPaused) return;  // taken on resuming
        fRules.push_back(namedRule(fNamed.back()));
        const std::size_t rule = fHolds.addRule();
        if (take(rule, *window)) {
            fOutput.writeLine(u"-- Holding [" + displayText(window->exeName) + u"] '" + displayText(record->written) +
                              u"' as /RENAME asked, for as long as it is open");
        }
    }

    // The lines of a kept rule read again as asked: its section, and a
    // success for each window it holds, whose title is written only where
    // it is not the rule's now (set while events went unannounced, say).
    void reportCarried(std::size_t aRule, const std::vector<Carried>& someCarried) {
        fOutput.writeLine(processingLine(fRules[aRule].section));
        for (const Carried& carried : someCarried) {
            const WindowHolds::Hold* hold = fHolds.holdOf(carried.first);
            // An earlier rule, applied again, renamed it: the last rename
            // wins, as in a plain run.
            if (hold != nullptr && hold->rule < aRule) {
                fHolds.carry(aRule, carried.first, carried.second);
                hold = fHolds.holdOf(carried.first);
            }
            fCatalogue.refresh(carried.first);
            const TLiveCatalogue::Window* window = fCatalogue.find(carried.first);
            if (hold == nullptr || hold->rule != aRule || window == nullptr) continue;
            const ChangedWindow changed{window->exeName, hold->appTitle};
            if (window->title == platform::keptByRead(hold->written)) {
                fOutput.writeLine(std::u16string(kSuccessLine) + u" - " +
                                  changeLine(changed.exeName, changed.oldTitle, hold->written));
                continue;
            }
            const platform::SetTitleResult result = retitleRecorded(fDesktop, carried.first, hold->written,
                                                                    hold->appTitle, &hold->identity, fOutput, &changed);
            if (result.succeeded()) {
                fHolds.wrote(carried.first, fWatch.now());
            }
        }
    }

    // A rule file that cannot be read is reported once for each new reason.
    void reportProblem(const RuleFile& aFile) {
        if (aFile.problem == fLastProblem) return;
        fLastProblem = aFile.problem;
        fOutput.writeLine(aFile.problem);
    }

    std::optional<Clock::time_point> nextDeadline() const {
        std::optional<Clock::time_point> next;
        for (const std::optional<Clock::time_point> due :
             {fHolds.nextSetBack(), fRuleFile.deadline(), fSetBackLog.nextDue(), fNextCheck}) {
            if (due && (!next || *due < *next)) next = due;
        }
        return next;
    }

    // The windows whose applications kept changing their titles, each on one line.
    void writeSetBackCounts(const std::vector<SetBackLog::Summary>& someCounts) {
        for (const SetBackLog::Summary& count : someCounts) {
            fOutput.writeLine(u"-- " + count.window + u": set back " + decimal(count.setBacks) +
                              (count.setBacks == 1 ? u" more time" : u" more times") +
                              u" within a minute; its application keeps changing the title");
        }
    }

    static std::u16string decimal(std::size_t aNumber) {
        const std::string digits = std::to_string(aNumber);
        return std::u16string(digits.begin(), digits.end());
    }

    // The keeper's last line: why it ended, and how many titles it gave back.
    static std::u16string stoppedLine(std::u16string_view aCause, std::size_t aGivenBack) {
        std::u16string line = u"-- Stopped";
        if (!aCause.empty()) line += u" by " + std::u16string(aCause);
        return line + u": " + decimal(aGivenBack) + (aGivenBack == 1 ? u" title" : u" titles") + u" given back";
    }

    bool reachesEvery(std::size_t aRule) const { return fRules[aRule].windows == Rule::Windows::all; }

    // Something to look at where no event may come: a held window whose
    // title changes may go unannounced, or any held window where a close may.
    bool anythingToCheck() const {
        const platform::DesktopWatch::Unannounced unannounced = fWatch.mayLeaveUnannounced();
        if (unannounced.closes) return !fHolds.heldWindows().empty() || !fCatalogue.twins().empty();
        if (!unannounced.titles) return false;
        return std::any_of(fHolds.heldWindows().begin(), fHolds.heldWindows().end(),
                           [](const auto& aHeld) { return !aHeld.second.announced; });
    }

    void scheduleCheck() {
        if (!anythingToCheck()) {
            fNextCheck.reset();
        } else if (!fNextCheck) {
            fNextCheck = fWatch.now() + kCheckPace;
        }
    }

    // The look where no event may come: each held window whose title change
    // may go unannounced read again, each other one where a close may asked
    // whether it still exists, and so each twin. What it finds is handled as
    // an event.
    void checkHeldWindows() {
        const platform::DesktopWatch::Unannounced unannounced = fWatch.mayLeaveUnannounced();
        std::vector<platform::WindowEvent> found;
        std::vector<WindowHandle> mayBeGone;
        for (const auto& [window, hold] : fHolds.heldWindows()) {
            if (unannounced.titles && !hold.announced) {
                found.push_back({window, platform::WindowChange::changed});
            } else if (unannounced.closes) {
                mayBeGone.push_back(window);
            }
        }
        // A twin that closed unannounced leaves the other alone with its key,
        // for a rule to take: twins are asked after too.
        if (unannounced.closes) {
            for (const WindowHandle twin : fCatalogue.twins()) {
                if (!fHolds.isHeld(twin)) mayBeGone.push_back(twin);
            }
        }
        for (const WindowHandle window : fDesktop.missingWindows(mayBeGone)) {
            found.push_back({window, platform::WindowChange::closed});
        }
        // The same order on every run, whatever the order of the map.
        std::sort(found.begin(), found.end(),
                  [](const platform::WindowEvent& a, const platform::WindowEvent& b) { return a.handle < b.handle; });
        handleWindowEvents(found, false);
        fNextCheck = fWatch.now() + kCheckPace;
    }

    // someEvents were announced by the desktop (anAnnounced) or found by the
    // keeper's own look. The held windows come first: a burst of changes in
    // other windows does not hold back a set-back. A new title of a window no
    // rule holds or could take by it is not read at all, until a rule that
    // lost its window looks (readUnreadTitles).
    void handleWindowEvents(const std::vector<platform::WindowEvent>& someEvents, bool anAnnounced) {
        std::vector<WindowHandle> candidates;  // windows a rule may now take
        std::vector<std::size_t> lostWindow;   // rules of the first window whose window closed
        const auto lost = [&](std::size_t aRule) {
            if (!reachesEvery(aRule) && !isNamedHold(aRule)) lostWindow.push_back(aRule);
        };
        std::vector<platform::WindowEvent> heldFirst(someEvents);
        std::stable_partition(heldFirst.begin(), heldFirst.end(),
                              [this](const platform::WindowEvent& anEvent) { return fHolds.isHeld(anEvent.handle); });
        for (const platform::WindowEvent& event : heldFirst) {
            if (event.change == platform::WindowChange::retitled && !fHolds.isHeld(event.handle) &&
                !titleCouldMatter(event.handle)) {
                if (fCatalogue.find(event.handle) != nullptr) keepUnread(event.handle);
                continue;
            }
            fUnreadTitles.erase(event.handle);
            if (event.change == platform::WindowChange::replaced || event.change == platform::WindowChange::destroyed) {
                // The window held was destroyed; one that has its handle now
                // is another, however alike: no hold goes on to it.
                const std::vector<WindowHandle> freed = fCatalogue.remove(event.handle);
                candidates.insert(candidates.end(), freed.begin(), freed.end());
                if (const std::optional<std::size_t> rule = fHolds.holderOf(event.handle)) {
                    fHolds.release(event.handle);
                    lost(*rule);
                }
                fHolds.forget(event.handle);
                forgetNamed(event.handle);
                if (event.change == platform::WindowChange::destroyed) continue;
                const std::vector<WindowHandle> affected = fCatalogue.refresh(event.handle);
                candidates.insert(candidates.end(), affected.begin(), affected.end());
                if (fCatalogue.find(event.handle) != nullptr) candidates.push_back(event.handle);
                continue;
            }
            const std::vector<WindowHandle> affected = event.change == platform::WindowChange::closed
                                                           ? fCatalogue.remove(event.handle)
                                                           : fCatalogue.refresh(event.handle);
            candidates.insert(candidates.end(), affected.begin(), affected.end());
            const TLiveCatalogue::Window* window = fCatalogue.find(event.handle);
            const std::optional<std::size_t> rule = fHolds.holderOf(event.handle);
            if (window == nullptr) {
                // A window manager's reparenting or a window hidden for a
                // while is no end: a held window that is still there stays held.
                if (event.change == platform::WindowChange::closed && isStillThere(event.handle)) continue;
                fHolds.forget(event.handle);
            }
            if (!rule) continue;
            // Gone, or its handle now names another application's window (a
            // closed window's handle can be given out again at once).
            if (window == nullptr || !(identityOf(*window) == fHolds.holdOf(event.handle)->identity)) {
                fHolds.release(event.handle);
                lost(*rule);
                // Another application's window now, or a framed app's frame
                // that is its host's again: free for every rule. (A read of it
                // since the rename may have seen the change already, so the
                // refresh above need not report it.)
                if (window != nullptr) candidates.push_back(event.handle);
                continue;
            }
            if (anAnnounced && event.change != platform::WindowChange::closed) fHolds.heard(event.handle);
            const std::optional<Clock::time_point> setBackAt =
                fHolds.titleRead(*window, recipeOf(*rule), fWatch.now(), wholeTitleOf(*window, *rule));
            if (!stillMatches(*rule, *window)) {
                letGo(*rule, *window);
                lost(*rule);
                continue;
            }
            if (setBackAt && *setBackAt <= fWatch.now()) setBack(event.handle);
        }
        retryUnheldRules(candidates, lostWindow);
    }

    // Whether a new title of aHandle, a window no rule holds, may make a rule
    // take it, by what the catalogue knows of it: its other facts stay as
    // they were read. A window not known is no top-level window (a title
    // makes none), nor is one that is not eligible. A twin may be told apart
    // by it; a window that refused is tried again after it. Otherwise a rule
    // that may take a window now (or, where a close may go unannounced, any
    // rule of the first window, whose window may be gone) must look at the
    // title or match the window already.
    bool titleCouldMatter(WindowHandle aHandle) const {
        const TLiveCatalogue::Window* window = fCatalogue.find(aHandle);
        if (window == nullptr || !window->eligible) return false;
        if (!fCatalogue.isCatalogued(aHandle) || fHolds.refusedBefore(aHandle)) return true;
        const bool closesUnannounced = fWatch.mayLeaveUnannounced().closes;
        for (std::size_t rule = 0; rule < fRules.size(); ++rule) {
            if (fRules[rule].problem != Rule::Problem::none) continue;
            if (!workable(rule) && !(closesUnannounced && !reachesEvery(rule))) continue;
            const unitWindowFinder::TWindowCriteria& criteria = fRules[rule].criteria;
            if (!criteria.windowTitle.empty() || !criteria.exclusion(unitWindowFinder::TCriterion::windowTitle).empty()) {
                return true;
            }
            if (unitWindowFinder::TCriteriaMatcher(criteria).matches(fCatalogue.textsOf(*window))) return true;
        }
        return false;
    }

    // No more are kept than the catalogue knows: those it dropped since go.
    void keepUnread(WindowHandle aHandle) {
        fUnreadTitles.insert(aHandle);
        if (fUnreadTitles.size() <= 2 * fCatalogue.size() + 64) return;
        std::erase_if(fUnreadTitles, [this](WindowHandle aKept) { return fCatalogue.find(aKept) == nullptr; });
    }

    // The windows whose new titles went unread are read now, for a rule that
    // may take a window it could not before; those that changed are candidates.
    void readUnreadTitles(std::vector<WindowHandle>& someCandidates) {
        std::vector<WindowHandle> unread(fUnreadTitles.begin(), fUnreadTitles.end());
        fUnreadTitles.clear();
        std::sort(unread.begin(), unread.end());  // the same order on every run
        for (const WindowHandle handle : unread) {
            for (const WindowHandle affected : fCatalogue.refresh(handle)) {
                if (isFree(affected)) someCandidates.push_back(affected);
            }
        }
    }

    // What aRule's %title% stands for when aWindow's title is all its application's.
    WindowHolds::WholeTitle wholeTitleOf(const TLiveCatalogue::Window& aWindow, std::size_t aRule) {
        return [this, &aWindow, aRule] {
            return placeholderTitle(fDesktop, aWindow.handle, fRules[aRule].newTitle, aWindow.windowTitle);
        };
    }

    // How aRule makes its titles: with what its criteria find and the
    // command lines the catalogue keeps.
    TitleRecipe recipeOf(std::size_t aRule) const {
        return TitleRecipe(fRules[aRule].newTitle, fRules[aRule].criteria, fCatalogue.commandLines(), &fRules[aRule].run);
    }

    // A rule with a wildcard or regular-expression title follows the match:
    // it holds a window only while its application's own title matches. An
    // exact title is a name the rule keeps, whatever the application sets
    // later. A command line does not change: it holds its window. A title
    // exclusion follows the application's title in every mode: once its own
    // title is one the rule must not take, the rule lets it go.
    bool stillMatches(std::size_t aRule, const TLiveCatalogue::Window& aWindow) const {
        if (!shownEnough(aRule, aWindow)) return false;
        const unitWindowFinder::TWindowCriteria& criteria = fRules[aRule].criteria;
        const bool titleFollows = criteria.mode != unitWindowFinder::TMatchMode::exact && !criteria.windowTitle.empty();
        const bool titleExcluded = !criteria.exclusion(unitWindowFinder::TCriterion::windowTitle).empty();
        if (!titleFollows && !titleExcluded) return true;
        unitWindowFinder::TWindowTexts texts = fCatalogue.textsOf(aWindow);
        texts.windowTitle = fHolds.holdOf(aWindow.handle)->appTitle;
        if (titleFollows || criteria.windowTitle.empty()) return unitWindowFinder::TCriteriaMatcher(criteria).matches(texts);
        // An exact title is kept whatever the application sets: only the exclusion follows it.
        unitWindowFinder::TWindowCriteria keptTitle = criteria;
        keptTitle.windowTitle.clear();
        return unitWindowFinder::TCriteriaMatcher(keptTitle).matches(texts);
    }

    // A rule of shown windows (hidden=skip) takes, and keeps, only those.
    bool shownEnough(std::size_t aRule, const TLiveCatalogue::Window& aWindow) const {
        return fRules[aRule].hidden == Rule::Hidden::include || aWindow.visible;
    }

    // The window goes back to its application's own title, unheld, and a
    // line says why: the user sees the keeper's title go.
    void letGo(std::size_t aRule, const TLiveCatalogue::Window& aWindow) {
        const WindowHandle handle = aWindow.handle;
        const std::u16string appTitle = ownTitleOf(fHolds.holdOf(handle)->appTitle);
        const std::u16string window = u"[" + displayText(aWindow.exeName) + u"] '" + displayText(appTitle) + u"'";
        const std::u16string section = u"section [" + displayText(fRules[aRule].section) + u"]";
        fOutput.writeLine(shownEnough(aRule, aWindow)
                              ? u"-- Let go: " + window + u" no longer matches " + section +
                                    u"; it has its own title back"
                              : u"-- Let go: " + window + u" is hidden, and " + section +
                                    u" takes shown windows alone; it has its own title back");
        fHolds.release(handle);
        fHolds.forget(handle);
        // Read before it goes: it says what the icon names were.
        const std::optional<platform::TitleRecord> record = fDesktop.titleRecord(handle);
        fDesktop.eraseTitleRecord(handle);
        // Also where the application has set its own title by now, if it
        // has icon names: they may still show ours.
        const bool titleToo = aWindow.title != platform::keptByRead(appTitle);
        if (!titleToo && !(record && record->iconNames)) return;
        if (fDesktop.giveBackTitle(handle, appTitle, record ? &*record : nullptr).succeeded() && titleToo) {
            fCatalogue.refresh(handle);
        }
    }

    // A window the keeper no longer holds, once held as aHold had it, gets
    // its application's own title back, if it still reads as the keeper left
    // it: a title its application set since is left as it is.
    // True when it did.
    bool giveBack(WindowHandle aHandle, const WindowHolds::Hold& aHold) {
        const std::optional<platform::WindowFacts> facts = fDesktop.windowFacts(aHandle);
        if (!facts || facts->windowClass != aHold.identity.windowClass || facts->processId != aHold.identity.processId ||
            facts->title != platform::keptByRead(aHold.written)) {
            return false;
        }
        const std::u16string appTitle = ownTitleOf(aHold.appTitle);
        const std::optional<platform::TitleRecord> record = fDesktop.titleRecord(aHandle);
        if (!fDesktop.giveBackTitle(aHandle, appTitle, record ? &*record : nullptr).succeeded()) return false;
        fDesktop.eraseTitleRecord(aHandle);
        fHolds.forget(aHandle);
        fCatalogue.refresh(aHandle);
        return true;
    }

    struct GivenBack {
        std::size_t done = 0;
        std::size_t left = 0;  // not tried: the time was up
    };

    // Every held window gets its application's own title back, and no rule
    // holds it; with aDeadline, only until then (a window that does not
    // answer may take seconds).
    GivenBack giveBackAll(std::optional<Clock::time_point> aDeadline = std::nullopt) {
        const std::vector<Carried> held(fHolds.heldWindows().begin(), fHolds.heldWindows().end());
        GivenBack given;
        for (const Carried& window : held) {
            fHolds.release(window.first);
            if (aDeadline && fWatch.now() >= *aDeadline) {
                ++given.left;
            } else if (giveBack(window.first, window.second)) {
                ++given.done;
            }
        }
        return given;
    }

    void setBack(WindowHandle aHandle) {
        const std::size_t rule = fHolds.holdOf(aHandle)->rule;
        // Read again just before writing: a title its application set since
        // the last read is taken into account, not lost under the keeper's,
        // and a window that is no longer the one held is left alone.
        const bool changedSince = !fCatalogue.refresh(aHandle).empty();
        // Destroyed meanwhile, and what was read is a new window that got its
        // handle: nothing is set back on it (the next report lets the hold go).
        if (fWatch.destroyedSinceReport(aHandle)) return;
        const TLiveCatalogue::Window* window = fCatalogue.find(aHandle);
        if (window == nullptr || !(identityOf(*window) == fHolds.holdOf(aHandle)->identity)) {
            fHolds.release(aHandle);
            retryUnheldRules({}, reachesEvery(rule) ? std::vector<std::size_t>{} : std::vector<std::size_t>{rule});
            return;
        }
        const bool differs = changedSince ? fHolds.titleSeen(*window, recipeOf(rule), wholeTitleOf(*window, rule))
                                          : !fHolds.readsAsWritten(*window);
        if (!differs) return;
        fHolds.wrote(aHandle, fWatch.now());
        const std::u16string& written = fHolds.holdOf(aHandle)->written;
        const ChangedWindow changed{window->exeName, window->title};
        // A fight goes on without a line each time: the lines are kept back
        // but for a failure, and the set-backs counted.
        const bool inFull = fSetBackLog.writesInFull(
            aHandle, fWatch.now(), u"[" + displayText(window->exeName) + u"] '" + displayText(written) + u"'");
        KeptLines keptBack;
        platform::LineWriter& lines = inFull ? static_cast<platform::LineWriter&>(fOutput) : keptBack;
        lines.writeLine(processingLine(fRules[rule].section));
        const platform::SetTitleResult result =
            retitleRecorded(fDesktop, aHandle, written, fHolds.holdOf(aHandle)->appTitle, nullptr, lines, &changed);
        if (!inFull && !result.succeeded()) keptBack.writeTo(fOutput);
        if (result.succeeded()) {
            fCatalogue.refresh(aHandle);
            return;
        }
        fHolds.release(aHandle);
        // A window that is gone frees the rule for another; one that refused
        // is tried again only when its own title changes.
        if (result.windowGone()) {
            fCatalogue.remove(aHandle);
            fHolds.forget(aHandle);
        } else {
            fHolds.refused(*window, fWatch.now(), result.windowElevated());
        }
    }

    // A rule of the first window without one, or a rule of every window.
    bool workable(std::size_t aRule) const {
        return !isNamedHold(aRule) && fRules[aRule].problem == Rule::Problem::none &&
               (reachesEvery(aRule) || !fHolds.holdsAny(aRule));
    }

    // A rule of the first window without one looks again, in the whole
    // catalogue, when a window it could take has changed, or when its own
    // window closed. A rule of every window looks at the changed windows
    // alone: the others it holds already, or they do not match.
    void retryUnheldRules(const std::vector<WindowHandle>& someCandidates, std::vector<std::size_t> someLost) {
        std::vector<WindowHandle> candidates;
        for (const WindowHandle handle : someCandidates) {
            if (isFree(handle)) candidates.push_back(handle);
        }
        if (candidates.empty() && someLost.empty()) return;
        releaseSilentlyClosedWindows(candidates, someLost);
        if (!someLost.empty()) readUnreadTitles(candidates);
        // From the last rule to the first: of the rules that match a window,
        // the last holds it, as in a plain run, where the last rename wins.
        for (std::size_t rule = fRules.size(); rule-- > 0;) {
            if (!workable(rule)) continue;
            if (reachesEvery(rule)) {
                for (const WindowHandle handle : candidates) takeIfMatching(rule, handle);
                continue;
            }
            const bool lostItsWindow = std::find(someLost.begin(), someLost.end(), rule) != someLost.end();
            if (!lostItsWindow && !couldTake(rule, candidates)) continue;
            // A window that refuses leaves the rule to the next that matches.
            const unitWindowFinder::TCriteriaMatcher matcher(fRules[rule].criteria);
            const auto taken = [this, rule](WindowHandle aHandle) {
                return !isFree(aHandle) || !shownEnough(rule, *fCatalogue.find(aHandle));
            };
            for (const TLiveCatalogue::Window* found = fCatalogue.firstMatch(matcher, taken);
                 found != nullptr && !take(rule, *found); found = fCatalogue.firstMatch(matcher, taken)) {
            }
        }
    }

    // aRule, a rule of every window, takes aHandle when it is free and matches.
    void takeIfMatching(std::size_t aRule, WindowHandle aHandle) {
        if (!isFree(aHandle)) return;
        const TLiveCatalogue::Window& window = *fCatalogue.find(aHandle);
        if (!shownEnough(aRule, window)) return;
        if (unitWindowFinder::TCriteriaMatcher(fRules[aRule].criteria).matches(fCatalogue.textsOf(window))) {
            take(aRule, window);
        }
    }

    // A window the keeper renamed, reported closed, is still there as it was.
    bool isStillThere(WindowHandle aHandle) {
        const WindowHolds::Renamed* renamed = fHolds.renamedBefore(aHandle);
        if (renamed == nullptr) return false;
        const std::optional<platform::WindowFacts> facts = fDesktop.windowFacts(aHandle);
        return facts && !facts->child && facts->windowClass == renamed->identity.windowClass &&
               facts->processId == renamed->identity.processId;
    }

    // Catalogued or a twin, held by no rule, and not a window that keeps
    // refusing. A rule of the first window takes a twin only where it tells
    // it apart from the others (TLiveCatalogue::firstMatch).
    bool isFree(WindowHandle aHandle) const {
        if (fHolds.isHeld(aHandle) || !fCatalogue.isEligible(aHandle)) return false;
        return !fHolds.keepsRefusing(*fCatalogue.find(aHandle), fWatch.now());
    }

    // Looked up each time: a rename by an earlier rule changes the catalogue.
    bool couldTake(std::size_t aRule, const std::vector<WindowHandle>& someCandidates) const {
        const unitWindowFinder::TCriteriaMatcher matcher(fRules[aRule].criteria);
        return std::any_of(someCandidates.begin(), someCandidates.end(), [&](WindowHandle aHandle) {
            const TLiveCatalogue::Window* window = fCatalogue.find(aHandle);
            return window != nullptr && isFree(aHandle) && shownEnough(aRule, *window) &&
                   matcher.matches(fCatalogue.textsOf(*window));
        });
    }

    // Wine announces no closed window: before a rule of the first window
    // passes over a window it could take because it holds one, its own is
    // read again. One read per such rule, only when a window it could take
    // has changed.
    void releaseSilentlyClosedWindows(std::vector<WindowHandle>& someCandidates, std::vector<std::size_t>& someLost) {
        for (std::size_t rule = 0; rule < fRules.size(); ++rule) {
            const std::optional<WindowHandle> held = fHolds.windowOf(rule);
            if (!held || reachesEvery(rule) || isNamedHold(rule) || fRules[rule].problem != Rule::Problem::none ||
                !couldTake(rule, someCandidates)) {
                continue;
            }
            const std::vector<WindowHandle> affected = fCatalogue.refresh(*held);
            if (fCatalogue.find(*held) != nullptr) continue;
            fHolds.release(*held);
            fHolds.forget(*held);
            someLost.push_back(rule);
            for (const WindowHandle handle : affected) {
                if (isFree(handle)) someCandidates.push_back(handle);
            }
        }
    }

    // True when aRule holds aWindow now. A rule of every window numbers it
    // with the lowest number none of its windows has.
    bool take(std::size_t aRule, const TLiveCatalogue::Window& aWindow) {
        const WindowHandle handle = aWindow.handle;
        WindowIdentity identity = identityOf(aWindow);
        const std::uint32_t number = reachesEvery(aRule) ? fHolds.freeNumber(aRule) : 1;
        // A window the keeper renamed before has its application's title still.
        const WindowHolds::Renamed* before = fHolds.renamedBefore(handle);
        const bool ours = before != nullptr && before->identity == identity &&
                          aWindow.title == platform::keptByRead(before->written);
        // One an earlier run renamed has it on the record it left.
        const std::optional<std::u16string> recorded =
            ours ? std::nullopt : recordedAppTitle(fDesktop.titleRecord(handle), aWindow.title);
        std::u16string appTitle = ours       ? before->appTitle
                                  : recorded ? std::u16string(recorded->empty() ? unitWindowFinder::kUntitled : *recorded)
                                             : placeholderTitle(fDesktop, handle, fRules[aRule].newTitle, aWindow.windowTitle);
        std::u16string newTitle = titleFor(recipeOf(aRule), aWindow, appTitle, number);
        if ((ours || recorded) && aWindow.title == platform::keptByRead(newTitle)) {
            // Taken back as it is: nothing to write.
            fHolds.hold(aRule, handle, std::move(identity), std::move(appTitle), std::move(newTitle), number);
            return true;
        }
        const ChangedWindow changed{aWindow.exeName, aWindow.title};
        fOutput.writeLine(processingLine(fRules[aRule].section));
        const platform::SetTitleResult result =
            retitleRecorded(fDesktop, handle, newTitle, appTitle, &identity, fOutput, &changed);
        if (!result.succeeded()) {
            if (result.windowGone()) {
                fCatalogue.remove(handle);
                fHolds.forget(handle);
            } else {
                fHolds.refused(aWindow, fWatch.now(), result.windowElevated());
            }
            return false;
        }
        fHolds.hold(aRule, handle, std::move(identity), std::move(appTitle), std::move(newTitle), number);
        fHolds.wrote(handle, fWatch.now());
        fCatalogue.refresh(handle);
        return true;
    }

    void showState() {
        std::size_t workableRules = 0;
        for (std::size_t rule = 0; rule < fFileRules; ++rule) {
            workableRules += fRules[rule].problem == Rule::Problem::none ? 1U : 0U;
        }
        fWatch.showState(workableRules, fHolds.heldWindows().size(), fPaused);
    }

    // "no rule changed", or how many rules were added, changed and removed:
    // a rule is known by its section's name.
    static std::u16string whatChanged(std::span<const Rule> someOld, const std::vector<Rule>& someNew) {
        RulePairing pairing(someOld);
        std::size_t added = 0;
        std::size_t changed = 0;
        for (const Rule& rule : someNew) {
            const std::size_t same = pairing.firstSame(rule);
            const std::size_t taken = same != RulePairing::kNone ? same : pairing.firstNamed(rule);
            if (taken == RulePairing::kNone) {
                ++added;
                continue;
            }
            pairing.pair(taken);
            if (taken != same) ++changed;
        }
        std::size_t removed = 0;
        for (std::size_t old = 0; old < someOld.size(); ++old) {
            if (!pairing.paired(old)) ++removed;
        }
        if (added + changed + removed == 0) {
            return std::equal(someOld.begin(), someOld.end(), someNew.begin(), someNew.end()) ? u"no rule changed"
                                                                                              : u"the rules' order changed";
        }
        std::u16string text;
        const auto part = [&text](std::size_t aCount, std::u16string_view aWhat) {
            if (aCount == 0) return;
            // "2 rules added, 1 changed"
            text += text.empty() ? decimal(aCount) + (aCount == 1 ? u" rule " : u" rules ") : u", " + decimal(aCount) + u" ";
            text += aWhat;
        };
        part(added, u"added");
        part(changed, u"changed");
        part(removed, u"removed");
        return text;
    }

    // Asked for (aForced), every rule is applied again, also when none changed.
    void reload(bool aForced) {
        fRuleFile.markRead();
        const CheckedRuleFile checked = readCheckedRuleFile(fRuleFile.path());
        const RuleFile& file = checked.file;
        if (!file.rules) {
            reportProblem(file);
            // Gone: nothing holds until it is back. Unreadable (a FIFO in its
            // place, say): the rules and holds stay as they are.
            if (file.missing) {
                giveBackAll();
                fRules.clear();
                fFileRules = 0;
                fNamed.clear();
                fHolds.reset(0);
            }
            return;
        }
        fLastProblem.clear();
        std::vector<Rule> rules = readRules(*file.rules);
        // The file's rules as held, not copied: a file may hold millions.
        const std::span<const Rule> fileRules(fRules.data(), fFileRules);
        if (!aForced) fOutput.writeLine(u"-- Read the saved rule file: " + whatChanged(fileRules, rules));
        writeRuleFileProblems(checked.lint, *file.rules, fOutput);
        if (std::equal(rules.begin(), rules.end(), fileRules.begin(), fileRules.end()) && !aForced) {
            return;  // saved, but no rule changed
        }
        rules = withNamedHolds(std::move(rules));
        // A rule kept as it was keeps its windows, and their numbers, also
        // when a twin of one has opened since; asked for, its lines are
        // written again and a title that is not right is set back, but no
        // right title is written again. Every other rule is applied again.
        std::vector<std::size_t> keptAs(fRules.size(), rules.size());
        RulePairing pairing(fRules);
        for (std::size_t rule = 0; rule < rules.size(); ++rule) {
            const std::size_t old = pairing.firstSame(rules[rule]);
            if (old == RulePairing::kNone) continue;
            keptAs[old] = rule;
            pairing.pair(old);
        }
        std::vector<std::vector<Carried>> carried(rules.size());
        std::vector<KeptNumbers> keptNumbers(rules.size());
        for (const auto& [window, hold] : fHolds.heldWindows()) {
            if (keptAs[hold.rule] == rules.size() || fCatalogue.find(window) == nullptr) continue;
            carried[keptAs[hold.rule]].emplace_back(window, hold);
        }
        // Resumed: the windows held before the pause were given back, their numbers kept here.
        for (const auto& [window, hold] : std::exchange(fHeldBeforePause, {})) {
            if (keptAs[hold.rule] == rules.size() || fCatalogue.find(window) == nullptr || !reachesEvery(hold.rule)) {
                continue;
            }
            keptNumbers[keptAs[hold.rule]].emplace(window, KeptNumber{hold.identity, hold.number});
        }
        // The same order on every run, whatever the order of the map.
        for (std::vector<Carried>& each : carried) {
            std::sort(each.begin(), each.end(),
                      [](const Carried& a, const Carried& b) { return a.second.number < b.second.number; });
        }
        // The windows may have changed in any way since: a fresh catalogue,
        // with the titles their applications gave them.
        std::unordered_map<WindowHandle, AppTitleView::Renamed> renamed;
        for (const auto& [window, before] : fHolds.renamedWindows()) {
            renamed.emplace(window, AppTitleView::Renamed{before.appTitle, before.written});
        }
        AppTitleView asTheApplicationsHaveIt(fDesktop, std::move(renamed));
        unitWindowFinder::TWindowFinder finder(asTheApplicationsHaveIt);
        finder.loadWindowList();
        const std::vector<Carried> heldBefore(fHolds.heldWindows().begin(), fHolds.heldWindows().end());
        firstPass(std::move(rules), finder, std::move(carried), std::move(keptNumbers), aForced);
        // What no rule takes now, a rule removed or changed, is its application's again.
        for (const Carried& window : heldBefore) {
            if (!fHolds.isHeld(window.first)) giveBack(window.first, window.second);
        }
    }

    RuleFileMonitor fRuleFile;
    platform::Desktop& fDesktop;
    platform::DesktopWatch& fWatch;
    platform::LineWriter& fOutput;
    TLiveCatalogue fCatalogue;
    std::vector<Rule> fRules;  // the file's, then the named windows'
    std::size_t fFileRules = 0;
    std::vector<NamedWindow> fNamed;
    WindowHolds fHolds;
    SetBackLog fSetBackLog;
    std::u16string fLastProblem;  // the last line about a rule file that could not be read
    bool fPaused = false;
    std::optional<Clock::time_point> fNextCheck;  // the next look at the held windows, when any needs one
    std::vector<Carried> fHeldBeforePause;  // what the keeper held when it was paused
    // Windows no rule holds whose new titles were not read: no rule could
    // take them by their titles when they changed.
    std::unordered_set<WindowHandle> fUnreadTitles;
};

}  // namespace

int runWatch(const std::filesystem::path& anApplicationDirectory, const unitWindowFinder::TWindowFinder& aFinder,
             platform::Desktop& aDesktop, platform::DesktopWatch& aWatch, platform::LineWriter& anOutput) {
    return WatchSession(anApplicationDirectory, aDesktop, aWatch, anOutput).run(aFinder);
}

}  // namespace quelvane
