// The catalogue as the plain algorithm states it, to check the real one
// against: every window read in turn, each key searched for linearly among
// the keys seen so far, a repeated key marking all its windows ambiguous, and
// only then the survivors sorted by key.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/locale_collator.h"
#include "platform/memory/memory_desktop.h"

namespace quelvane::testing {

struct ModelRecord {
    std::u16string exeName, windowTitle, windowClass;
    std::uintptr_t handle = 0;
    bool operator==(const ModelRecord&) const = default;
};

inline std::vector<ModelRecord> referenceCatalogue(const platform::memory::MemoryDesktop& aDesktop) {
    const platform::LocaleCollator& collator = platform::userLocaleCollator();
    struct Entry {
        std::u16string key;
        bool ambiguous = false;
        ModelRecord record;
    };
    std::vector<Entry> entries;
    for (const auto& window : aDesktop.windows()) {
        if (window.vanished) continue;
        if (window.spec.kind.child || window.spec.kind.tool || window.spec.kind.windowManager) continue;
        std::u16string title = window.spec.title.substr(0, 255);
        const std::u16string windowClass = window.spec.className.substr(0, 255);
        std::u16string exe;
        const auto process = aDesktop.processes().find(window.spec.processId);
        if (!aDesktop.snapshotsFail() && process != aDesktop.processes().end()) exe = process->second;
        if (title.empty()) title = u"(untitled)";
        const std::u16string key = exe + u"|" + title + u"|" + windowClass;
        const auto same = std::find_if(entries.begin(), entries.end(),
                                       [&](const Entry& anEntry) { return collator.compare(anEntry.key, key) == 0; });
        if (same != entries.end()) {
            same->ambiguous = true;
        } else {
            entries.push_back({key, false, {exe, title, windowClass, window.handle}});
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry& a, const Entry& b) { return collator.compare(a.key, b.key) < 0; });
    std::vector<ModelRecord> records;
    for (const Entry& entry : entries) {
        if (!entry.ambiguous) records.push_back(entry.record);
    }
    return records;
}

}  // namespace quelvane::testing
