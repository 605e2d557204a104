#include "platform/memory/memory_desktop.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/process_table.h"

namespace platform::memory {
namespace {

// What a read through the platform's fixed text buffer keeps.
std::u16string throughTextBuffer(const std::u16string& aText) { return std::u16string(keptByRead(aText)); }

}  // namespace

class MemoryDesktop::Watch final : public DesktopWatch {
public:
    explicit Watch(MemoryDesktop& aDesktop) : fDesktop(aDesktop) { fDesktop.fWatching = true; }
    ~Watch() override { fDesktop.fWatching = false; }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    WatchReport wait(std::optional<Clock::time_point> aDeadline) override { return fDesktop.nextReport(aDeadline); }
    Clock::time_point now() const override { return fDesktop.fNow; }
    Unannounced mayLeaveUnannounced() const override { return fDesktop.fUnannounced; }
    bool destroyedSinceReport(WindowHandle aHandle) override {
        return fDesktop.fPending.destroys(aHandle) || fDesktop.fToldLate.destroys(aHandle);
    }

private:
    MemoryDesktop& fDesktop;
};

WindowHandle MemoryDesktop::addWindow(WindowSpec aSpec) {
    const WindowHandle handle = kFirstHandle + fWindows.size() * kHandleStep;
    Window window;
    window.handle = handle;
    window.spec = std::move(aSpec);
    fWindows.push_back(std::move(window));
    raise(handle, WindowChange::appeared);
    return handle;
}

void MemoryDesktop::addProcess(ProcessId aProcessId, std::u16string anExeName) {
    fProcesses[aProcessId] = std::move(anExeName);
    fCommandLines.erase(aProcessId);
    fStartTimes[aProcessId] = ++fProcessesStarted;
}

void MemoryDesktop::removeProcess(ProcessId aProcessId) {
    fProcesses.erase(aProcessId);
    fCommandLines.erase(aProcessId);
    fStartTimes.erase(aProcessId);
}

void MemoryDesktop::setCommandLine(ProcessId aProcessId, ProcessCommandLine aCommandLine) {
    fCommandLines[aProcessId] = std::move(aCommandLine);
}

int MemoryDesktop::factReadsOf(WindowHandle aHandle) const {
    const auto found = fFactReadsOf.find(aHandle);
    return found == fFactReadsOf.end() ? 0 : found->second;
}

int MemoryDesktop::commandLineReads(ProcessId aProcessId) const {
    const auto found = fCommandLineReads.find(aProcessId);
    return found == fCommandLineReads.end() ? 0 : found->second;
}

ProcessCommandLine MemoryDesktop::commandLineOf(ProcessId aProcessId) {
    ++fCommandLineReads[aProcessId];
    if (!fProcesses.contains(aProcessId)) return {{}, u"gone"};
    const auto found = fCommandLines.find(aProcessId);
    return found == fCommandLines.end() ? ProcessCommandLine{} : found->second;
}

std::uint64_t MemoryDesktop::processStartTime(ProcessId aProcessId) {
    const auto found = fStartTimes.find(aProcessId);
    return found == fStartTimes.end() ? 0 : found->second;
}

void MemoryDesktop::destroyWindow(WindowHandle aHandle) {
    Window& window = windowRef(aHandle);
    if (window.vanished) return;
    window.vanished = true;
    raise(aHandle, WindowChange::destroyed);
}

void MemoryDesktop::closeUnannounced(WindowHandle aHandle) { windowRef(aHandle).vanished = true; }

void MemoryDesktop::replaceWindow(WindowHandle aHandle, WindowSpec aSpec, bool anAnnounced) {
    Window& window = windowRef(aHandle);
    window = Window{};
    window.handle = aHandle;
    window.spec = std::move(aSpec);
    if (!anAnnounced) return;
    raise(aHandle, WindowChange::destroyed);
    raise(aHandle, WindowChange::appeared);
}

void MemoryDesktop::replaceWindowToldLate(WindowHandle aHandle, WindowSpec aSpec) {
    replaceWindow(aHandle, std::move(aSpec), false);
    raise(aHandle, WindowChange::changed);
    if (fWatching) fToldLate.add(WindowEvent{aHandle, WindowChange::destroyed});
    if (fWatching) fToldLate.add(WindowEvent{aHandle, WindowChange::appeared});
}

void MemoryDesktop::setTitleByApp(WindowHandle aHandle, std::u16string aTitle) {
    Window& window = windowRef(aHandle);
    window.spec.title = std::move(aTitle);
    if (window.announcesTitles) raise(aHandle, WindowChange::retitled);
}

void MemoryDesktop::setClassByApp(WindowHandle aHandle, std::u16string aClass) {
    windowRef(aHandle).spec.className = std::move(aClass);
    raise(aHandle, WindowChange::changed);
}

void MemoryDesktop::setKindByApp(WindowHandle aHandle, WindowKind aKind) {
    windowRef(aHandle).spec.kind = aKind;
    raise(aHandle, WindowChange::changed);
}

void MemoryDesktop::setVisibleByApp(WindowHandle aHandle, bool aVisible) {
    windowRef(aHandle).spec.visible = aVisible;
    raise(aHandle, WindowChange::changed);
}

void MemoryDesktop::setCloaked(WindowHandle aHandle, WindowFacts::Cloaked aCloaked) {
    Window& window = windowRef(aHandle);
    window.spec.cloaked = aCloaked;
    window.spec.visible = aCloaked == WindowFacts::Cloaked::none || aCloaked == WindowFacts::Cloaked::notApplicable;
    raise(aHandle, WindowChange::changed);
}

void MemoryDesktop::changeTitleAfterNextRead(WindowHandle aHandle, std::u16string aTitle) {
    windowRef(aHandle).titleAfterNextRead = std::move(aTitle);
}

void MemoryDesktop::fightBack(WindowHandle aHandle, std::u16string aTitle) {
    windowRef(aHandle).fightsWith = std::move(aTitle);
}

void MemoryDesktop::refuseTitleChanges(WindowHandle aHandle, std::uint32_t anErrorCode) {
    windowRef(aHandle).refusalCode = anErrorCode;
}

void MemoryDesktop::vanishAfterReads(WindowHandle aHandle, int aReads) { windowRef(aHandle).readsBeforeVanishing = aReads; }

void MemoryDesktop::hangWindow(WindowHandle aHandle) { windowRef(aHandle).hung = true; }

void MemoryDesktop::at(Clock::duration anOffset, std::function<void()> anAction) {
    TimedAction timed{fStart + anOffset, std::move(anAction)};
    const auto place = std::upper_bound(fTimeline.begin(), fTimeline.end(), timed.when,
                                        [](Clock::time_point aWhen, const TimedAction& anEntry) { return aWhen < anEntry.when; });
    fTimeline.insert(place, std::move(timed));
}

const MemoryDesktop::Window& MemoryDesktop::window(WindowHandle aHandle) const {
    return const_cast<MemoryDesktop*>(this)->windowRef(aHandle);
}

// Handles are given out in steps from kFirstHandle, so a handle's window is
// found by arithmetic, not by a search: lookups stay constant with 10,000 windows.
MemoryDesktop::Window* MemoryDesktop::findWindow(WindowHandle aHandle) {
    if (aHandle < kFirstHandle || (aHandle - kFirstHandle) % kHandleStep != 0) return nullptr;
    const std::size_t index = (aHandle - kFirstHandle) / kHandleStep;
    return index < fWindows.size() ? &fWindows[index] : nullptr;
}

MemoryDesktop::Window& MemoryDesktop::windowRef(WindowHandle aHandle) {
    Window* found = findWindow(aHandle);
    if (found == nullptr) throw std::invalid_argument("no such window on the in-memory desktop");
    return *found;
}

MemoryDesktop::Window* MemoryDesktop::liveWindow(WindowHandle aHandle) {
    Window* found = findWindow(aHandle);
    return found == nullptr || found->vanished ? nullptr : found;
}

void MemoryDesktop::raise(WindowHandle aHandle, WindowChange aChange) {
    if (fWatching) fPending.add(WindowEvent{aHandle, aChange});
}

void MemoryDesktop::enumerateWindows(const WindowVisitor& aVisitor) {
    ++fEnumerations;
    // By index: the hook may add windows while the walk goes on.
    for (std::size_t i = 0; i < fWindows.size(); ++i) {
        const WindowHandle handle = fWindows[i].handle;
        if (fWindows[i].vanished) continue;
        if (fEnumerationHook) fEnumerationHook(handle);
        const std::optional<WindowFacts> facts = windowFacts(handle);
        aVisitor(handle, facts ? &*facts : nullptr);
    }
}

MemoryDesktop::Window* MemoryDesktop::readWindow(WindowHandle aHandle) {
    Window* found = liveWindow(aHandle);
    if (found != nullptr && found->readsBeforeVanishing && (*found->readsBeforeVanishing)-- == 0) {
        found->vanished = true;
        raise(aHandle, WindowChange::destroyed);
        return nullptr;
    }
    return found;
}

std::optional<WindowFacts> MemoryDesktop::windowFacts(WindowHandle aHandle) {
    ++fFactReads;
    ++fFactReadsOf[aHandle];
    fNow += fReadTime;
    Window* found = readWindow(aHandle);
    if (found == nullptr) return std::nullopt;
    WindowFacts facts{found->spec.kind.child, found->spec.kind.tool, found->spec.kind.windowManager,
                      throughTextBuffer(found->spec.title),
                      throughTextBuffer(found->spec.className), found->spec.processId, found->spec.hostProcessId,
                      found->spec.visible, found->spec.cloaked, throughTextBuffer(found->spec.instanceName),
                      throughTextBuffer(found->spec.windowRole)};
    if (found->titleAfterNextRead) setTitleByApp(aHandle, *std::exchange(found->titleAfterNextRead, std::nullopt));
    return facts;
}

std::optional<std::u16string> MemoryDesktop::wholeTitle(WindowHandle aHandle) {
    const Window* found = readWindow(aHandle);
    if (found == nullptr) return std::nullopt;
    return found->spec.title.substr(0, kLongestWholeTitle);
}

bool MemoryDesktop::windowExists(WindowHandle aHandle) {
    ++fExistenceChecks;
    return readWindow(aHandle) != nullptr;
}

std::optional<TitleRecord> MemoryDesktop::recordOf(WindowHandle aHandle) {
    ++fRecordReads;
    const Window* found = liveWindow(aHandle);
    return found == nullptr ? std::nullopt : found->record;
}

std::optional<TitleRecord> MemoryDesktop::titleRecord(WindowHandle aHandle) {
    ++fRecordAsks;
    return recordOf(aHandle);
}

std::vector<std::optional<TitleRecord>> MemoryDesktop::titleRecords(const std::vector<WindowHandle>& someWindows) {
    if (!someWindows.empty()) ++fRecordAsks;
    std::vector<std::optional<TitleRecord>> records;
    records.reserve(someWindows.size());
    for (const WindowHandle window : someWindows) records.push_back(recordOf(window));
    return records;
}

bool MemoryDesktop::storeTitleRecord(WindowHandle aHandle, const TitleRecord& aRecord) {
    if (fEndPoint == EndPoint::beforeRecord) {
        fEndPoint = EndPoint::none;
        throw RunEnded{};
    }
    Window* found = liveWindow(aHandle);
    if (found == nullptr || fNoRecords) return false;
    found->record = aRecord;
    return true;
}

void MemoryDesktop::eraseTitleRecord(WindowHandle aHandle) {
    if (Window* found = liveWindow(aHandle)) found->record.reset();
}

std::optional<WindowHandle> MemoryDesktop::activeWindow() {
    if (!fActive || liveWindow(*fActive) == nullptr) return std::nullopt;
    return fActive;
}

std::unique_ptr<ProcessSnapshot> MemoryDesktop::snapshotProcesses() {
    ++fSnapshotsTaken;
    if (fSnapshotsFail) return nullptr;
    return std::make_unique<ProcessTable>(
        std::unordered_map<ProcessId, std::u16string>(fProcesses.begin(), fProcesses.end()));
}

SetTitleResult MemoryDesktop::setWindowText(WindowHandle aHandle, const std::u16string& aText) {
    const Window* found = liveWindow(aHandle);
    // As on X11: an icon name that is the title, or none, follows it.
    const bool follow = found != nullptr && fHasInstanceAndRole &&
                        (!found->spec.iconName || *found->spec.iconName == found->spec.title);
    return changeTitle(aHandle, aText, follow ? IconNameChange::set : IconNameChange::keep);
}

std::optional<IconNames> MemoryDesktop::iconNames(WindowHandle aHandle, std::u16string_view aTitle) {
    const Window* found = liveWindow(aHandle);
    if (found == nullptr || !fHasInstanceAndRole) return std::nullopt;
    const std::optional<std::u16string>& iconName = found->spec.iconName;
    if (!iconName) return IconNames{true, kIconNameUnset};
    return IconNames{keptByRead(*iconName) == keptByRead(aTitle), 0};
}

SetTitleResult MemoryDesktop::retitle(WindowHandle aHandle, const std::u16string& aText, const TitleRecord& aRecord) {
    if (!aRecord.iconNames) return setWindowText(aHandle, aText);
    return changeTitle(aHandle, aText, aRecord.iconNames->followTitle ? IconNameChange::set : IconNameChange::keep);
}

SetTitleResult MemoryDesktop::giveBackTitle(WindowHandle aHandle, const std::u16string& anAppTitle,
                                            const TitleRecord* aRecord) {
    const Window* found = liveWindow(aHandle);
    // As Windows, where a title is all there is: the title is written, as Win32's is.
    if (found == nullptr || !fHasInstanceAndRole) return changeTitle(aHandle, anAppTitle, IconNameChange::keep);
    const std::optional<IconNames> before = aRecord != nullptr ? aRecord->iconNames : std::nullopt;
    const std::u16string& ours = aRecord != nullptr ? aRecord->written : found->spec.title;
    const std::optional<std::u16string>& iconName = found->spec.iconName;
    IconNameChange change = IconNameChange::keep;
    if ((!before || before->followTitle) && iconName && keptByRead(*iconName) == keptByRead(ours)) {
        change = before && (before->unset & kIconNameUnset) != 0 ? IconNameChange::remove : IconNameChange::set;
    }
    // A window whose application has set that title again itself gets only its icon name back.
    if (found->spec.title == anAppTitle) {
        if (change == IconNameChange::remove) windowRef(aHandle).spec.iconName.reset();
        if (change == IconNameChange::set) windowRef(aHandle).spec.iconName = anAppTitle;
        return SetTitleResult::ok();
    }
    return changeTitle(aHandle, anAppTitle, change);
}

SetTitleResult MemoryDesktop::changeTitle(WindowHandle aHandle, const std::u16string& aText,
                                          IconNameChange anIconName) {
    if (fEndPoint == EndPoint::beforeTitleChange) {
        fEndPoint = EndPoint::none;
        throw RunEnded{};
    }
    Window* found = liveWindow(aHandle);
    if (found == nullptr) return windowGone();
    fNow += found->answerTime;
    if (found->hung) return SetTitleResult::refused(kErrorTimeout);
    if (found->elevated) return SetTitleResult::elevated(kErrorAccessDenied);
    if (found->refusalCode) return SetTitleResult::refused(*found->refusalCode);
    found->spec.title = aText;
    if (anIconName == IconNameChange::set) found->spec.iconName = aText;
    if (anIconName == IconNameChange::remove) found->spec.iconName.reset();
    ++found->titleChanges;
    if (found->announcesTitles) raise(aHandle, WindowChange::retitled);  // as Windows' DefWindowProc does
    if (found->fightsWith && *found->fightsWith != aText) setTitleByApp(aHandle, *found->fightsWith);
    return SetTitleResult::ok();
}

std::unique_ptr<DesktopWatch> MemoryDesktop::watch(const std::vector<std::filesystem::path>& someRuleFiles) {
    if (fWatching) throw std::logic_error("the in-memory desktop is already watched");
    fWatchedRuleFiles = someRuleFiles;
    fPending = WatchReport{};
    return std::make_unique<Watch>(*this);
}

void MemoryDesktop::noteTitlesAtStop() {
    fTitlesAtStop.clear();
    for (const Window& each : fWindows) fTitlesAtStop.try_emplace(each.handle, each.spec.title, each.titleChanges);
}

std::u16string MemoryDesktop::titleAtStop(WindowHandle aHandle) const {
    const auto found = fTitlesAtStop.find(aHandle);
    return found == fTitlesAtStop.end() ? window(aHandle).spec.title : found->second.first;
}

int MemoryDesktop::titleChangesAtStop(WindowHandle aHandle) const {
    const auto found = fTitlesAtStop.find(aHandle);
    return found == fTitlesAtStop.end() ? window(aHandle).titleChanges : found->second.second;
}

// What has happened is reported at once. Otherwise the clock moves on to the
// next action of the timeline, or to the deadline when that comes first.
WatchReport MemoryDesktop::nextReport(std::optional<Clock::time_point> aDeadline) {
    ++fWaits;
    for (;;) {
        if (fPending.empty() && !fToldLate.empty()) fPending = std::exchange(fToldLate, WatchReport{});
        if (!fPending.empty()) {
            if (fPending.stopRequested) noteTitlesAtStop();
            return std::exchange(fPending, WatchReport{});
        }
        const bool actionDue = !fTimeline.empty() && (!aDeadline || fTimeline.front().when <= *aDeadline);
        if (actionDue) {
            TimedAction next = std::move(fTimeline.front());
            fTimeline.erase(fTimeline.begin());
            fNow = std::max(fNow, next.when);
            next.action();
            continue;
        }
        if (aDeadline) {
            // A keeper that looks at its windows on its own always has a
            // deadline: a timeline that never ends would run for ever.
            if (fTimeline.empty() && *aDeadline - fStart > std::chrono::hours(24)) {
                throw std::logic_error("the in-memory desktop's timeline has no end: stop it with requestStop");
            }
            fNow = std::max(fNow, *aDeadline);
            return WatchReport{};
        }
        // Nothing left to happen: the user stops the run.
        WatchReport stop;
        stop.stopRequested = true;
        stop.stopCause = u"the end of the timeline";
        noteTitlesAtStop();
        return stop;
    }
}

}  // namespace platform::memory
