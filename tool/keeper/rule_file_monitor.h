// Watching the rule file for the keeper: a change in its directory is looked
// at once the file's writes have settled, and the rules are to be read again
// only when the file is not what they were last read from.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/desktop_watch.h"

namespace quelvane {

class RuleFileMonitor {
public:
    using Clock = platform::DesktopWatch::Clock;
    // Editors write a rule file in several steps; it is looked at once it has
    // not changed for this long...
    static constexpr Clock::duration kSettle = std::chrono::milliseconds(150);
    // ...but never later than this after the first change, however busy the
    // directory is.
    static constexpr Clock::duration kLongestDelay = std::chrono::seconds(1);

    // Where the rule file is now: the same place, or one decided again each
    // time (a file appearing in a place looked at first takes over).
    using Locator = std::function<std::filesystem::path()>;

    explicit RuleFileMonitor(std::filesystem::path aRuleFile);
    explicit RuleFileMonitor(Locator aLocator);

    // The rule file the rules were last read from.
    const std::filesystem::path& path() const { return fRead.path; }

    // The rules are being read from the rule file as it is now; path() is that file.
    void markRead();

    // Something in the rule file's directory changed at aNow. Only the first
    // change since the last look sets the time: changes to other files there
    // do not put the look off.
    void touched(Clock::time_point aNow);

    // When the file is to be looked at next; nullopt when nothing is pending.
    std::optional<Clock::time_point> deadline() const { return fLookAt; }

    // True when a look was due by aNow and found the file changed since it
    // was last read: the rules are to be read again. A file still changing
    // is looked at again kSettle later, up to kLongestDelay after the first
    // change.
    bool dueAndChanged(Clock::time_point aNow);

private:
    // What the rule file is now: enough to tell a write, and a save from an
    // unrelated change in its directory (Windows reports those too).
    struct Signature {
        std::filesystem::path path;
        std::filesystem::file_type type = std::filesystem::file_type::not_found;
        std::filesystem::file_time_type written{};
        std::uintmax_t size = 0;
        std::size_t content = 0;  // a hash of the bytes: time stamps may be as coarse as seconds
        bool contentRead = false;
        bool operator==(const Signature&) const = default;
        // The same rules to read: the same file with the same bytes. Written
        // again with the same bytes, it is no new save, whatever its time stamp.
        bool holdsTheSameAs(const Signature& anOther) const {
            if (path != anOther.path || type != anOther.type) return false;
            if (contentRead && anOther.contentRead) return size == anOther.size && content == anOther.content;
            return *this == anOther;
        }
    };
    Signature signatureNow() const;

    Locator fLocator;
    Signature fRead;
    Signature fLastLook;
    Clock::time_point fFirstChange{};
    std::optional<Clock::time_point> fLookAt;
};

}  // namespace quelvane
