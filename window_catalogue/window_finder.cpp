#include "window_catalogue/window_finder.h"

#include <algorithm>
#include <stdexcept>

#include "window_catalogue/ascii_text.h"

namespace unitWindowFinder {
namespace {

TWindowCriteria exactCriteria(std::u16string_view anExeName, std::u16string_view aWindowTitle,
                              std::u16string_view aWindowClass) {
    // The mode keeps its default, exact, and the command line stays empty, so it is not compared.
    TWindowCriteria criteria;
    criteria.exeName = anExeName;
    criteria.windowTitle = aWindowTitle;
    criteria.windowClass = aWindowClass;
    return criteria;
}

}  // namespace

TWindowFinder::TWindowFinder(platform::Desktop& aDesktop) : fDesktop(aDesktop), fCommandLines(aDesktop) {}

TWindowFinder::~TWindowFinder() { clear(); }

void TWindowFinder::clear() {
    fEveryWindow.clear();
    fKeyRunOf.clear();
    fWindows.clear();
    fTwins.clear();
    fVisited.clear();
    fCommandLines.clear();
}

void TWindowFinder::loadComboWithList(TComboBox& aComboBox) const {
    aComboBox.clearItems();
    for (const auto& record : fWindows) {
        aComboBox.addItem(u"[" + record->exeName() + u"] - " + record->windowTitle() + u" (Class " +
                              record->windowClass() + u")",
                          record->currentHandle());
    }
}

void TWindowFinder::subscribe(const TNotifyEvent& aNotifyEvent) {
    // A callback added twice is stored once, so a load calls it once and one unsubscribe() removes
    // it.
    if (std::find(fSubscribers.begin(), fSubscribers.end(), aNotifyEvent) == fSubscribers.end()) {
        fSubscribers.push_back(aNotifyEvent);
    }
}

void TWindowFinder::unsubscribe(const TNotifyEvent& aNotifyEvent) {
    const auto found = std::find(fSubscribers.begin(), fSubscribers.end(), aNotifyEvent);
    if (found != fSubscribers.end()) fSubscribers.erase(found);
}

void TWindowFinder::notifySubscribers() {
    // Subscribers may subscribe or unsubscribe while being told. Walk a copy,
    // and skip any callback that has been unsubscribed meanwhile: its object
    // may be gone. Callbacks added meanwhile are told at the next load.
    const std::vector<TNotifyEvent> toNotify = fSubscribers;
    for (const TNotifyEvent& subscriber : toNotify) {
        if (std::find(fSubscribers.begin(), fSubscribers.end(), subscriber) != fSubscribers.end()) {
            subscriber(*this);
        }
    }
}

const TWindowRec* TWindowFinder::getWindow(const TWindowCriteria& aCriteria) const {
    const std::int32_t index = getWindowIndex(aCriteria);
    return index < 0 ? nullptr : fWindows[static_cast<std::size_t>(index)].get();
}

std::int32_t TWindowFinder::getWindowIndex(const TWindowCriteria& aCriteria) const {
    // One matcher serves the whole walk, so patterns are prepared once per search rather than once
    // per window.
    const TCriteriaMatcher matcher(aCriteria);
    for (std::size_t i = 0; i < fWindows.size(); ++i) {
        const TWindowRec& record = *fWindows[i];
        if (matcher.matches(textsOf(record))) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

std::vector<const TWindowRec*> TWindowFinder::getWindows(const TWindowCriteria& aCriteria) const {
    const TCriteriaMatcher matcher(aCriteria);
    std::vector<const TWindowRec*> found;
    for (const TWindowRec* record : fEveryWindow) {
        if (matcher.matches(textsOf(*record))) found.push_back(record);
    }
    return found;
}

const TWindowRec* TWindowFinder::getWindowToldApart(const TWindowCriteria& aCriteria, bool aShownOnly) const {
    const TCriteriaMatcher matcher(aCriteria);
    for (std::size_t runStart = 0; runStart < fEveryWindow.size();) {
        std::size_t runEnd = runStart + 1;
        while (runEnd < fEveryWindow.size() && fKeyRunOf[runEnd] == fKeyRunOf[runStart]) ++runEnd;
        const TWindowRec* matched = nullptr;
        std::size_t matches = 0;
        for (std::size_t i = runStart; i < runEnd && matches < 2; ++i) {
            if (matcher.matches(textsOf(*fEveryWindow[i]))) {
                matched = fEveryWindow[i];
                ++matches;
            }
        }
        if (matches == 1 && (!aShownOnly || matched->visible())) return matched;
        runStart = runEnd;
    }
    return nullptr;
}

const TWindowRec* TWindowFinder::getWindow(std::u16string_view anExeName, std::u16string_view aWindowTitle,
                                           std::u16string_view aWindowClass) const {
    return getWindow(exactCriteria(anExeName, aWindowTitle, aWindowClass));
}

std::int32_t TWindowFinder::getWindowIndex(std::u16string_view anExeName, std::u16string_view aWindowTitle,
                                           std::u16string_view aWindowClass) const {
    return getWindowIndex(exactCriteria(anExeName, aWindowTitle, aWindowClass));
}

std::int32_t TWindowFinder::getWindowIndex(std::u16string_view partialWindowTitle) const {
    // An empty fragment would be found at position 0 of any title, making the first window match.
    if (partialWindowTitle.empty()) return -1;
    const std::u16string fragment = asciiUpperCase(partialWindowTitle);
    for (std::size_t i = 0; i < fWindows.size(); ++i) {
        if (asciiUpperCase(fWindows[i]->windowTitle()).find(fragment) != std::u16string::npos) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

const platform::ProcessCommandLine& TWindowFinder::commandLineOf(const TWindowRec& aWindow) const {
    return fCommandLines.of(aWindow.processId());
}

TWindowTexts TWindowFinder::textsOf(const TWindowRec& aWindow) const {
    TWindowTexts texts{aWindow.exeName(), aWindow.windowTitle(), aWindow.windowClass(), aWindow.processId(),
                       &fCommandLines};
    texts.record = &aWindow;
    texts.instanceName = aWindow.instanceName();
    texts.windowRole = aWindow.windowRole();
    return texts;
}

const TWindowRec& TWindowFinder::getItem(std::int32_t index) const {
    // The sign is checked before the cast below, as -1 would become a huge unsigned index.
    if (index < 0 || index >= count()) throw std::out_of_range("Argument out of range");
    return *fWindows[static_cast<std::size_t>(index)];
}

}  // namespace unitWindowFinder
