#include "window_catalogue/command_lines.h"

#include <algorithm>

#include "platform/text_encoding.h"

namespace unitWindowFinder {

const platform::ProcessCommandLine& TCommandLines::of(platform::ProcessId aProcessId) {
    static const platform::ProcessCommandLine kNone;
    const Known* entry = entryOf(aProcessId);
    return entry == nullptr ? kNone : entry->commandLine;
}

std::string_view TCommandLines::utf8Of(platform::ProcessId aProcessId) {
    Known* entry = entryOf(aProcessId);
    if (entry == nullptr) return {};
    if (!entry->utf8) {
        entry->utf8.emplace(platform::toUtf8(entry->commandLine.text));
        ++fUtf8Conversions;
    }
    return *entry->utf8;
}

TCommandLines::Known* TCommandLines::entryOf(platform::ProcessId aProcessId) {
    if (aProcessId == 0) return nullptr;
    const auto known = fKnown.find(aProcessId);
    if (known != fKnown.end() && fLifetime == Lifetime::moment) return &known->second;
    // Read before the command line: a process that ends in between is read
    // again next time, never kept under a later process's start.
    const std::uint64_t startTime = fDesktop.processStartTime(aProcessId);
    if (known != fKnown.end() && known->second.startTime == startTime && startTime != 0) return &known->second;
    if (fLifetime == Lifetime::long_lived && known == fKnown.end() && fKnown.size() >= fPruneAt) prune();
    Known& entry = fKnown[aProcessId];
    entry.startTime = startTime;
    entry.commandLine = fDesktop.commandLineOf(aProcessId);
    entry.utf8.reset();
    return &entry;
}

void TCommandLines::adopt(const TCommandLines& anOther) {
    for (const auto& [process, known] : anOther.fKnown) {
        if (known.startTime == 0 || fKnown.contains(process)) continue;
        if (fDesktop.processStartTime(process) == known.startTime) fKnown.emplace(process, known);
    }
}

// Processes end while a keeper runs on: what is kept of them goes once the
// cache has doubled since it was last pruned, so a keeper that sees many
// short-lived processes keeps only the living ones, at an amortised cost of
// one start-time read per process read.
void TCommandLines::prune() {
    for (auto entry = fKnown.begin(); entry != fKnown.end();) {
        if (fDesktop.processStartTime(entry->first) != entry->second.startTime || entry->second.startTime == 0) {
            entry = fKnown.erase(entry);
        } else {
            ++entry;
        }
    }
    fPruneAt = std::max<std::size_t>(kFirstPrune, 2 * fKnown.size());
}

}  // namespace unitWindowFinder
