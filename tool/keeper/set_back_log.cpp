#include "tool/keeper/set_back_log.h"

#include <algorithm>
#include <utility>

namespace quelvane {

bool SetBackLog::writesInFull(platform::WindowHandle aWindow, Clock::time_point aNow, std::u16string aName) {
    auto [found, isNew] = fMinutes.try_emplace(aWindow, Minute{aNow, 0, 0, {}});
    Minute& minute = found->second;
    // A quiet minute over: the window starts afresh. (One with a count
    // starts its next minute when the count is taken.)
    if (!isNew && minute.counted == 0 && aNow >= minute.start + kPeriod) minute = Minute{aNow, 0, 0, {}};
    if (minute.writtenInFull < kWrittenInFull) {
        ++minute.writtenInFull;
        return true;
    }
    ++minute.counted;
    minute.name = std::move(aName);
    return false;
}

std::vector<SetBackLog::Summary> SetBackLog::takeDue(Clock::time_point aNow) {
    std::vector<Summary> due;
    for (auto minute = fMinutes.begin(); minute != fMinutes.end();) {
        if (aNow < minute->second.start + kPeriod) {
            ++minute;
        } else if (minute->second.counted == 0) {
            minute = fMinutes.erase(minute);
        } else {
            due.push_back(Summary{std::move(minute->second.name), minute->second.counted});
            // Still fighting, it is only counted in the next minute too: one
            // line a minute for as long as the fight goes on.
            minute->second = Minute{aNow, kWrittenInFull, 0, {}};
            ++minute;
        }
    }
    std::sort(due.begin(), due.end(), [](const Summary& a, const Summary& b) { return a.window < b.window; });
    return due;
}

std::vector<SetBackLog::Summary> SetBackLog::takeAll() {
    std::vector<Summary> all;
    for (auto& [window, minute] : fMinutes) {
        if (minute.counted != 0) all.push_back(Summary{std::move(minute.name), minute.counted});
    }
    fMinutes.clear();
    std::sort(all.begin(), all.end(), [](const Summary& a, const Summary& b) { return a.window < b.window; });
    return all;
}

std::optional<SetBackLog::Clock::time_point> SetBackLog::nextDue() const {
    std::optional<Clock::time_point> next;
    for (const auto& [window, minute] : fMinutes) {
        if (minute.counted == 0) continue;
        const Clock::time_point end = minute.start + kPeriod;
        if (!next || end < *next) next = end;
    }
    return next;
}

}  // namespace quelvane
