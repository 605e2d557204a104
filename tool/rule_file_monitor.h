// Watching the rule file for the keeper: a change in its directory is looked
// at once the writes have settled, and the rules are read again only when
// the file is not what they were last read from.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/desktop_watch.h"

namespace quelvane {

class RuleFileMonitor {
public:
    using Clock = platform::DesktopWatch::Clock;
    // Editors write a rule file in several steps; it is read once they settle.
    static constexpr Clock::duration kSettle = std::chrono::milliseconds(150);

    explicit RuleFileMonitor(std::filesystem::path aRuleFile);

    const std::filesystem::path& path() const { return fRuleFile; }

    // The rules are being read from the file as it is now.
    void markRead();

    // Something in the rule file's directory changed at aNow.
    void touched(Clock::time_point aNow);

    // When the file is to be looked at next; nullopt when nothing is pending.
    std::optional<Clock::time_point> deadline() const { return fLookAt; }

    // True when a look was due by aNow and found the file changed since it
    // was last read: the rules are to be read again.
    bool dueAndChanged(Clock::time_point aNow);

private:
    // What the rule file is, to tell a save from an unrelated change in its
    // directory (Windows reports those too).
    struct State {
        bool exists = false;
        std::filesystem::file_time_type written{};
        std::string content;
        bool operator==(const State&) const = default;
    };
    State stateNow() const;

    std::filesystem::path fRuleFile;
    State fRead;
    std::optional<Clock::time_point> fLookAt;
};

}  // namespace quelvane
