// How often a title may be set back on one window: a small burst at once,
// then at most kPerSecond a second. An application that changes its title
// now and then is answered at once every time; one that answers every new
// title with its own cannot drive the tool into a busy loop.
#pragma once

#include <algorithm>
#include <chrono>

namespace quelvane {

class SetBackLimiter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kBurst = 3;
    static constexpr int kPerSecond = 5;
    static constexpr Clock::duration kRefill = std::chrono::milliseconds(1000 / kPerSecond);

    // When the next set-back may happen: now, or later.
    Clock::time_point nextAllowed(Clock::time_point aNow) {
        refill(aNow);
        return fTokens > 0 ? aNow : fLastRefill + kRefill;
    }

    void take(Clock::time_point aNow) {
        refill(aNow);
        if (fTokens > 0) --fTokens;
    }

private:
    void refill(Clock::time_point aNow) {
        if (fTokens >= kBurst || aNow < fLastRefill) {
            fLastRefill = aNow;
            return;
        }
        const auto earned = static_cast<int>((aNow - fLastRefill) / kRefill);
        fTokens = std::min(kBurst, fTokens + earned);
        fLastRefill = fTokens >= kBurst ? aNow : fLastRefill + earned * kRefill;
    }

    int fTokens = kBurst;
    Clock::time_point fLastRefill{};
};

}  // namespace quelvane
