// The command lines of the desktop's processes, read when a rule or a list
// asks and kept, so that each process is read once however many windows it
// has. Most runs never ask: no command line is read for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/desktop.h"

namespace unitWindowFinder {

class TCommandLines {
public:
    // When a process starts, its id may be one an ended process had:
    // processes that live long (a keeper's) compare start times before they
    // trust what they read, moments (a run's catalogue) need not. Both note
    // each process's start time, so that what one read the other can take.
    enum class Lifetime { moment, long_lived };

    // aDesktop must outlive the cache.
    explicit TCommandLines(platform::Desktop& aDesktop, Lifetime aLifetime = Lifetime::moment)
        : fDesktop(aDesktop), fLifetime(aLifetime) {}

    // The command line of aProcessId (empty for 0, the unknown process).
    const platform::ProcessCommandLine& of(platform::ProcessId aProcessId);
    // The same text in UTF-8, for regular expressions: converted at the first
    // ask and kept with the command line, so that every rule and every window
    // of the process searches the one conversion. Valid until the next call.
    std::string_view utf8Of(platform::ProcessId aProcessId);
    // How many command lines this cache has converted to UTF-8 (once per
    // process it holds, however many rules and windows searched it).
    std::size_t utf8Conversions() const { return fUtf8Conversions; }

    void clear() { fKnown.clear(); }

    // Takes what anOther has read of processes this cache has not, where the
    // process is still the one it read: a keeper's passes and its live
    // catalogue read each process once between them.
    void adopt(const TCommandLines& anOther);

private:
    struct Known {
        std::uint64_t startTime = 0;
        platform::ProcessCommandLine commandLine;
        std::optional<std::string> utf8;  // made at the first ask
    };

    static constexpr std::size_t kFirstPrune = 64;

    // The entry of aProcessId, read when it is not known (or, long-lived, no
    // longer the process it read); nullptr for the unknown process.
    Known* entryOf(platform::ProcessId aProcessId);
    void prune();

    platform::Desktop& fDesktop;
    Lifetime fLifetime;
    std::size_t fPruneAt = kFirstPrune;
    std::size_t fUtf8Conversions = 0;
    std::unordered_map<platform::ProcessId, Known> fKnown;
};

}  // namespace unitWindowFinder
