// How much of a fight the keeper's output shows: an application that answers
// every title with its own would otherwise fill the log with two lines five
// times a second. The first few set-backs of a window in a minute are written
// in full; the rest are counted, and the count is written once that minute
// is over: at most one such line per window per minute.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/desktop.h"

namespace quelvane {

class SetBackLog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kWrittenInFull = 3;
    static constexpr Clock::duration kPeriod = std::chrono::minutes(1);

    // A count to write: the window, as the line names it, and its set-backs not written.
    struct Summary {
        std::u16string window;
        std::uint32_t setBacks = 0;
    };

    // Whether a set-back of aWindow at aNow is written in full; when not, it
    // is counted under aName, the window as the summary names it.
    bool writesInFull(platform::WindowHandle aWindow, Clock::time_point aNow, std::u16string aName);

    // The windows whose minute is over with set-backs counted: each to be
    // written now, once. Windows quiet for a minute are forgotten.
    std::vector<Summary> takeDue(Clock::time_point aNow);

    // Every count not written yet (the keeper is ending).
    std::vector<Summary> takeAll();

    // When takeDue has something next.
    std::optional<Clock::time_point> nextDue() const;

private:
    struct Minute {
        Clock::time_point start;
        int writtenInFull = 0;
        std::uint32_t counted = 0;
        std::u16string name;
    };
    std::unordered_map<platform::WindowHandle, Minute> fMinutes;
};

}  // namespace quelvane
