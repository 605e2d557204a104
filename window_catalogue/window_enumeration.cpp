// Filling the catalogue from the desktop: the load procedure, the callback the
// desktop enumeration runs once per window, and the owning executable lookup.
#include <algorithm>
#include <memory>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "platform/locale_collator.h"
#include "window_catalogue/window_finder.h"
#include "window_catalogue/window_key.h"

namespace unitWindowFinder {
namespace {

struct KeyEntry {
    std::u16string key;  // its windowKey
    std::unique_ptr<TWindowRec> record;
    std::size_t visit = 0;  // its place in the finder's visited windows
};

// A window key's place in the sort: its sort-key prefix and its entry.
struct SortItem {
    std::string prefix;
    std::uint32_t index = 0;
};

// State of one load. The process snapshot is taken at the first window that
// needs it and dropped with the load: one snapshot serves every window, since
// each enumerated window's process already exists when the load starts.
struct LoadContext {
    platform::Desktop& desktop;
    std::vector<TVisitedWindow>& visited;
    std::vector<KeyEntry> keys;
    bool snapshotTaken = false;
    std::unique_ptr<platform::ProcessSnapshot> snapshot;
};

std::u16string owningExeName(LoadContext& aContext, platform::ProcessId aProcessId) {
    if (!aContext.snapshotTaken) {
        aContext.snapshot = aContext.desktop.snapshotProcesses();
        aContext.snapshotTaken = true;
    }
    return aContext.snapshot ? aContext.snapshot->exeNameOf(aProcessId) : std::u16string();
}

void enumerationCallback(LoadContext& aContext, platform::WindowHandle aHandle, const platform::WindowFacts* someFacts) {
    TVisitedWindow& visit = aContext.visited.emplace_back();
    visit.handle = aHandle;
    // A window that vanished while being read is left out rather than
    // catalogued with texts that belong to nothing.
    if (someFacts == nullptr) {
        visit.reason = TExclusion::gone;
        visit.visible = false;
        return;
    }
    std::u16string title = someFacts->title;
    if (title.empty()) title = kUntitled;
    visit.processId = someFacts->processId == 0 ? std::nullopt : std::optional(someFacts->processId);
    visit.exeName = owningExeName(aContext, someFacts->processId);
    if (someFacts->hostProcessId != 0) visit.hostExeName = owningExeName(aContext, someFacts->hostProcessId);
    visit.windowTitle = title;
    visit.windowClass = someFacts->windowClass;
    visit.instanceName = someFacts->instanceName;
    visit.windowRole = someFacts->windowRole;
    visit.visible = someFacts->visible;
    visit.cloaked = someFacts->cloaked;
    if (someFacts->child || someFacts->tool || someFacts->windowManager) {
        visit.reason = someFacts->child ? TExclusion::child
                       : someFacts->tool ? TExclusion::tool
                                         : TExclusion::windowManager;
        return;
    }

    aContext.keys.push_back(KeyEntry{windowKey(visit.exeName, title, someFacts->windowClass),
                                     std::make_unique<TWindowRec>(visit.exeName, std::move(title),
                                                                  someFacts->windowClass, aHandle,
                                                                  someFacts->processId, someFacts->visible,
                                                                  someFacts->instanceName, someFacts->windowRole),
                                     aContext.visited.size() - 1});
}

// Twins in the order a rule that takes every window renames them: by process
// id, then by handle, the same on every run whatever the enumeration's order.
std::vector<std::unique_ptr<TWindowRec>> takeTwins(std::vector<KeyEntry>& someKeys, std::span<const SortItem> aRun) {
    std::vector<std::unique_ptr<TWindowRec>> twins;
    for (const SortItem& item : aRun) twins.push_back(std::move(someKeys[item.index].record));
    std::sort(twins.begin(), twins.end(), [](const auto& aWindow, const auto& anOther) {
        return std::pair(aWindow->processId(), aWindow->currentHandle()) <
               std::pair(anOther->processId(), anOther->currentHandle());
    });
    return twins;
}

}  // namespace

void TWindowFinder::loadWindowList() {
    clear();
    LoadContext context{fDesktop, fVisited, {}, false, nullptr};
    fDesktop.enumerateWindows([&context](platform::WindowHandle aHandle, const platform::WindowFacts* someFacts) {
        enumerationCallback(context, aHandle, someFacts);
    });

    // Sorting first puts windows with the same key side by side, so ambiguous
    // keys are whole runs: n log n work instead of a linear search per window.
    // Each key's first locale sort-key bytes, made once per window, settle
    // most comparisons as plain bytes; the full locale comparison runs only
    // between keys whose prefixes are equal. The sort moves small items that
    // point at the entries, not the entries themselves.
    const platform::LocaleCollator& collator = platform::userLocaleCollator();
    std::vector<SortItem> order(context.keys.size());
    for (std::size_t i = 0; i < context.keys.size(); ++i) {
        order[i].prefix = collator.sortKeyPrefix(context.keys[i].key, platform::LocaleCollator::kUsefulSortKeyPrefix);
        order[i].index = static_cast<std::uint32_t>(i);
    }
    const auto compareKeys = [&](const SortItem& a, const SortItem& b) {
        const int byPrefix = a.prefix.empty() || b.prefix.empty() ? 0 : a.prefix.compare(b.prefix);
        return byPrefix != 0 ? byPrefix : collator.compare(context.keys[a.index].key, context.keys[b.index].key);
    };
    // Windows whose keys compare equal leave the catalogue together; takeTwins
    // gives them their own order, so the sort's order among them does not matter.
    std::sort(order.begin(), order.end(), [&](const SortItem& a, const SortItem& b) { return compareKeys(a, b) < 0; });
    for (std::size_t runStart = 0; runStart < order.size();) {
        std::size_t runEnd = runStart + 1;
        while (runEnd < order.size() && compareKeys(order[runStart], order[runEnd]) == 0) ++runEnd;
        if (runEnd - runStart == 1) {
            fWindows.push_back(std::move(context.keys[order[runStart].index].record));
            fEveryWindow.push_back(fWindows.back().get());
            fKeyRunOf.push_back(static_cast<std::uint32_t>(runStart));
        } else {
            for (std::size_t i = runStart; i < runEnd; ++i) {
                fVisited[context.keys[order[i].index].visit].reason = TExclusion::ambiguous;
            }
            for (auto& twin : takeTwins(context.keys, std::span(order).subspan(runStart, runEnd - runStart))) {
                fEveryWindow.push_back(twin.get());
                fKeyRunOf.push_back(static_cast<std::uint32_t>(runStart));
                fTwins.push_back(std::move(twin));
            }
        }
        runStart = runEnd;
    }
    context.keys.clear();
    context.snapshot.reset();
    notifySubscribers();
}

}  // namespace unitWindowFinder
