// The holds of the keeper's rules, on a simulated clock: one window per rule
// and one rule per window, the application's own title worked out from what
// is read, and the rate of set-backs; a rule of every window holds many.
#include <gtest/gtest.h>

#include <chrono>

#include "tool/keeper/window_holds.h"

namespace quelvane::window_holds_test {
namespace {

using namespace std::chrono_literals;
using Clock = WindowHolds::Clock;
using Window = unitWindowFinder::TLiveCatalogue::Window;

Window reading(platform::WindowHandle aHandle, std::u16string aTitle) {
    Window window;
    window.handle = aHandle;
    window.exeName = u"app.exe";
    window.windowClass = u"Frame";
    window.windowTitle = aTitle.empty() ? u"(untitled)" : aTitle;
    window.title = std::move(aTitle);
    return window;
}

const Clock::time_point kStart{std::chrono::hours(1)};

// The whole title is the one read: none of these is long.
WindowHolds::WholeTitle shownTitle(const std::u16string& aTitle) {
    return [aTitle] { return aTitle.empty() ? std::u16string(u"(untitled)") : aTitle; };
}

TEST(WindowHolds, OneWindowPerRuleAndOneRulePerWindow) {
    WindowHolds holds;
    holds.reset(3);
    holds.hold(0, 0x10, {u"Frame", 1}, u"Doc", u"One");
    holds.hold(1, 0x20, {u"Frame", 1}, u"Other", u"Two");
    EXPECT_EQ(holds.holderOf(0x10), 0u);
    holds.hold(2, 0x10, {u"Frame", 1}, u"Doc", u"Three");  // taken from the first rule
    EXPECT_EQ(holds.holderOf(0x10), 2u);
    EXPECT_EQ(holds.windowOf(0), std::nullopt);
    EXPECT_FALSE(holds.holdsAny(0));
    holds.hold(1, 0x30, {u"Frame", 1}, u"Third", u"Two");  // the rule's earlier window is let go
    EXPECT_FALSE(holds.isHeld(0x20));
    holds.release(0x10);
    EXPECT_FALSE(holds.isHeld(0x10));
    EXPECT_EQ(holds.heldWindows().size(), 1u);
}

TEST(WindowHolds, ARuleOfEveryWindowHoldsManyWithTheLowestFreeNumber) {
    WindowHolds holds;
    holds.reset({Rule::Windows::all, Rule::Windows::first});
    for (platform::WindowHandle window = 1; window <= 4; ++window) {
        const std::uint32_t number = holds.freeNumber(0);
        EXPECT_EQ(number, window);
        holds.hold(0, window, {u"Frame", 1}, u"T", u"T", number);
    }
    EXPECT_EQ(holds.heldWindows().size(), 4u);
    holds.release(2);
    holds.release(3);
    EXPECT_EQ(holds.freeNumber(0), 2u) << "the lowest free, not the next after the highest";
    holds.hold(0, 5, {u"Frame", 1}, u"T", u"T 2", 2);
    EXPECT_EQ(holds.freeNumber(0), 3u);
    holds.hold(1, 4, {u"Frame", 1}, u"T", u"Mine");  // the last renamer holds it
    EXPECT_EQ(holds.holderOf(4), 1u);
    EXPECT_EQ(holds.freeNumber(0), 3u);
    holds.hold(0, 6, {u"Frame", 1}, u"T", u"T 3", 3);
    EXPECT_EQ(holds.freeNumber(0), 4u) << "4 went with the window another rule took";
    EXPECT_EQ(holds.holdOf(1)->number, 1u);
    EXPECT_EQ(holds.holdOf(5)->number, 2u);
    EXPECT_EQ(holds.holdOf(6)->number, 3u);
}

TEST(WindowHolds, WorksOutTheApplicationsOwnTitleFromWhatIsRead) {
    struct Step {
        std::u16string read, appTitle, written;
        bool setBack;
    };
    const std::vector<Step> steps = {
        {u"[PROD] bash", u"bash", u"[PROD] bash", false},          // its own title read back
        {u"vim", u"vim", u"[PROD] vim", true},                     // a title of the application's own
        {u"[PROD] vim - 1", u"vim - 1", u"[PROD] vim - 1", false},  // appended to what it was given
        {u"* [PROD] vim - 1", u"* vim - 1", u"[PROD] * vim - 1", true},
        {u"", u"(untitled)", u"[PROD] (untitled)", true},
    };
    WindowHolds holds;
    holds.reset(1);
    holds.hold(0, 0x10, {u"Frame", 1}, u"bash", u"[PROD] bash");
    Clock::time_point now = kStart;
    for (const Step& step : steps) {
        now += 1s;
        const std::optional<Clock::time_point> setBack = holds.titleRead(reading(0x10, step.read), u"[PROD] %title%", now, shownTitle(step.read));
        EXPECT_EQ(holds.holdOf(0x10)->appTitle, step.appTitle) << "read " << ::testing::PrintToString(step.read);
        EXPECT_EQ(holds.holdOf(0x10)->written, step.written);
        EXPECT_EQ(setBack, step.setBack ? std::optional(now) : std::nullopt);
        if (setBack) holds.wrote(0x10, now);
    }
}

TEST(WindowHolds, SetBacksBeyondTheBurstWaitForTheLimiter) {
    WindowHolds holds;
    holds.reset(2);
    holds.hold(1, 0x10, {u"Frame", 1}, u"App", u"Mine");
    for (int i = 0; i < SetBackLimiter::kBurst; ++i) {
        EXPECT_EQ(holds.titleRead(reading(0x10, u"App"), u"Mine", kStart, shownTitle(u"App")), kStart);
        holds.wrote(0x10, kStart);
    }
    const std::optional<Clock::time_point> later = holds.titleRead(reading(0x10, u"App"), u"Mine", kStart, shownTitle(u"App"));
    ASSERT_TRUE(later);
    EXPECT_EQ(*later, kStart + SetBackLimiter::kRefill);
    EXPECT_EQ(holds.nextSetBack(), later);
    EXPECT_TRUE(holds.takeDue(*later - 1ms).empty());
    EXPECT_EQ(holds.takeDue(*later), std::vector<platform::WindowHandle>{0x10});
    EXPECT_EQ(holds.nextSetBack(), std::nullopt) << "taken once";
}

TEST(WindowHolds, TheApplicationsTitleIsTakenWholeUnlessItKeptTheWrittenOne) {
    struct Case {
        std::u16string read, previous, written;
        std::optional<std::u16string> appTitle;
    };
    const std::vector<Case> cases = {
        {u"vim", u"bash", u"[P] bash", std::nullopt},
        {u"[P] bash!", u"bash", u"[P] bash", u"bash!"},
        {u">[P] bash<", u"bash", u"[P] bash", u">bash<"},
        {u"anything", u"bash", u"", std::nullopt},
    };
    for (const Case& each : cases) EXPECT_EQ(appTitleFrom(each.read, each.previous, each.written), each.appTitle);
}

}  // namespace
}  // namespace quelvane::window_holds_test
