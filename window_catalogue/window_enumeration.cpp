// Filling the catalogue from the desktop: the load procedure, the callback the
// desktop enumeration runs once per window, and the owning executable lookup.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/locale_collator.h"
#include "window_catalogue/window_finder.h"

namespace unitWindowFinder {
namespace {

struct KeyEntry {
    std::u16string key;  // exe + "|" + title + "|" + class
    std::unique_ptr<TWindowRec> record;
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

void enumerationCallback(LoadContext& aContext, platform::WindowHandle aHandle) {
    // A window that vanished while being enumerated cannot be read: leave it out
    // rather than catalogue texts that belong to nothing.
    const std::optional<platform::WindowInfo> info = aContext.desktop.windowInfo(aHandle);
    if (!info) return;
    if ((info->style & platform::kChildWindowStyle) != 0 || (info->exStyle & platform::kToolWindowExStyle) != 0) {
        return;
    }
    std::u16string title = aContext.desktop.windowText(aHandle);
    std::optional<std::u16string> windowClass = aContext.desktop.className(aHandle);
    if (!windowClass) return;
    // Gone by its last read: what was read of it belongs to nothing now.
    const std::optional<platform::ProcessId> processId = aContext.desktop.windowProcessId(aHandle);
    if (!processId) return;
    std::u16string exeName = owningExeName(aContext, *processId);
    if (title.empty()) title = kUntitled;

    std::u16string key;
    key.reserve(exeName.size() + title.size() + windowClass->size() + 2);
    key.append(exeName).append(u"|").append(title).append(u"|").append(*windowClass);
    aContext.keys.push_back(KeyEntry{
        std::move(key), std::make_unique<TWindowRec>(std::move(exeName), std::move(title), std::move(*windowClass),
                                                     aHandle)});
}

}  // namespace

void TWindowFinder::loadWindowList() {
    LoadContext context{fDesktop, {}, false, nullptr};
    clear();
    fDesktop.enumerateWindows([&context](platform::WindowHandle aHandle) { enumerationCallback(context, aHandle); });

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
    // Keys that compare equal are dropped together, so their order does not matter.
    std::sort(order.begin(), order.end(), [&](const SortItem& a, const SortItem& b) { return compareKeys(a, b) < 0; });
    for (std::size_t runStart = 0; runStart < order.size();) {
        std::size_t runEnd = runStart + 1;
        while (runEnd < order.size() && compareKeys(order[runStart], order[runEnd]) == 0) ++runEnd;
        if (runEnd - runStart == 1) fWindows.push_back(std::move(context.keys[order[runStart].index].record));
        runStart = runEnd;
    }
    context.keys.clear();  // frees the records of ambiguous keys
    context.snapshot.reset();
    notifySubscribers();
}

}  // namespace unitWindowFinder
