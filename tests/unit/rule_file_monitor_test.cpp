// The keeper's watch on its rule file, on a simulated clock: a change is
// looked at once the writes settle, and only a file that differs from what
// the rules were read from is read again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_directory.h"
#include "tool/keeper/rule_file_monitor.h"

namespace quelvane::rule_file_monitor_test {
namespace {

using namespace std::chrono_literals;
using Clock = RuleFileMonitor::Clock;

// Fixture with its own temporary directory and a monitor on a file in it that does not exist until
// a test writes it. The time is handed to touched() and dueAndChanged() as an argument, so no test
// sleeps. The order of the members matters: ruleFile is built from directory, and monitor from
// ruleFile.
class RuleFileMonitorTest : public ::testing::Test {
protected:
    testing::TempDirectory directory;
    std::filesystem::path ruleFile = directory.path() / "quelvane.ini";
    RuleFileMonitor monitor{ruleFile};
    Clock::time_point start{std::chrono::hours(1)};
};

TEST_F(RuleFileMonitorTest, LooksOnlyOnceTheWritesHaveSettled) {
    directory.write("quelvane.ini", "[A]\n");
    // Takes the file as it is now as the state to compare with; without it the later look would
    // have nothing to tell [B] from.
    monitor.markRead();
    EXPECT_EQ(monitor.deadline(), std::nullopt);
    directory.write("quelvane.ini", "[B]\n");
    monitor.touched(start);
    EXPECT_EQ(monitor.deadline(), start + RuleFileMonitor::kSettle);
    // The wait includes its end: one millisecond before the deadline is too early, the deadline
    // itself is due.
    EXPECT_FALSE(monitor.dueAndChanged(start + RuleFileMonitor::kSettle - 1ms));
    EXPECT_TRUE(monitor.dueAndChanged(start + RuleFileMonitor::kSettle));
    EXPECT_EQ(monitor.deadline(), std::nullopt) << "one look per change";
    // The look at the deadline used up the change, so a later call says no without another
    // touched(), even though markRead() was not called again.
    EXPECT_FALSE(monitor.dueAndChanged(start + 1s));
}

TEST_F(RuleFileMonitorTest, ChangesBesideTheFileDoNotPutTheLookOff) {
    directory.write("quelvane.ini", "[A]\n");
    monitor.markRead();
    directory.write("quelvane.ini", "[Saved]\n");
    // The one report that stands for a real save; those in the loop below come from the log beside
    // it.
    monitor.touched(start);
    for (auto at = start + 10ms; at < start + 5s; at += 10ms) {
        directory.write("busy.log", "x");  // a log written all the time beside it
        monitor.touched(at);
        if (monitor.dueAndChanged(at)) {
            // The extra 10 ms is one step of the loop, as the clock is sampled only that often. If
            // each report restarted the wait, reports every 10 ms would keep pushing the look
            // away.
            EXPECT_LE(at - start, RuleFileMonitor::kSettle + 10ms);
            return;
        }
    }
    ADD_FAILURE() << "the saved file was never read";
}

TEST_F(RuleFileMonitorTest, AFileStillBeingWrittenIsReadOnceItsLastWriteHasSettled) {
    monitor.markRead();  // none yet: a new file is written in three pieces
    const std::vector<std::string> pieces = {"[Calc]\n", "[Calc]\nexe=calc.exe\n", "[Calc]\nexe=calc.exe\nsettitle=Sums\n"};
    std::optional<Clock::time_point> readAt;
    for (auto at = start; at < start + 2s && !readAt; at += 10ms) {
        // Pieces fall at 0, 100 and 200 ms. At 150 ms the index is 1 but the remainder is 50 ms,
        // so nothing is written; at 300 ms the index is 3, past the last piece.
        const auto piece = static_cast<std::size_t>((at - start) / 100ms);
        if ((at - start) % 100ms == 0ms && piece < pieces.size()) {
            directory.write("quelvane.ini", pieces[piece]);
            monitor.touched(at);
        }
        if (monitor.dueAndChanged(at)) readAt = at;
    }
    ASSERT_TRUE(readAt);
    // The last piece is written at 200 ms, so the wait must count from there. A kSettle well below
    // the 100 ms between pieces would let a look fall between two of them.
    EXPECT_GE(*readAt - (start + 200ms), RuleFileMonitor::kSettle) << "read after the last piece only";
    EXPECT_LE(*readAt - (start + 200ms), 2 * RuleFileMonitor::kSettle);
}

TEST_F(RuleFileMonitorTest, AFileWrittenWithoutPauseIsStillReadWithinTheLongestDelay) {
    monitor.markRead();
    std::optional<Clock::time_point> readAt;
    for (auto at = start; at < start + 5s && !readAt; at += 50ms) {
        // The text grows by one semicolon a step, three of them at 150 ms, so each look finds a
        // file unlike the one before. As the writes do not pause, kLongestDelay has to bound the
        // wait.
        directory.write("quelvane.ini", "[Growing]\n" + std::string(static_cast<std::size_t>((at - start) / 50ms), ';'));
        monitor.touched(at);
        if (monitor.dueAndChanged(at)) readAt = at;
    }
    ASSERT_TRUE(readAt);
    EXPECT_LE(*readAt - start, RuleFileMonitor::kLongestDelay + 50ms);
}

TEST_F(RuleFileMonitorTest, TellsASaveFromAnUnrelatedChange) {
    // The change is made between markRead() and touched(); readAgain tells whether the look must
    // then report a difference.
    struct Case {
        const char* name;
        std::function<void(testing::TempDirectory&)> change;
        bool readAgain;
    };
    const std::vector<Case> cases = {
        {"another file beside it", [](testing::TempDirectory& aDirectory) { aDirectory.write("other.log", "x"); }, false},
        {"new content", [](testing::TempDirectory& aDirectory) { aDirectory.write("quelvane.ini", "[B]\n"); }, true},
        {"the same bytes written again, a second later",
         [](testing::TempDirectory& aDirectory) {
             aDirectory.write("quelvane.ini", "[A]\n");
             const auto file = aDirectory.path() / "quelvane.ini";
             // Moving the write time on by a second makes it differ for certain, so the expected
             // false can come only from comparing the content.
             std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(1));
         },
         false},
        {"removed", [](testing::TempDirectory& aDirectory) { std::filesystem::remove(aDirectory.path() / "quelvane.ini"); }, true},
        {"replaced by a directory",
         [](testing::TempDirectory& aDirectory) {
             // The file has to go first, since a directory cannot be created over it.
             std::filesystem::remove(aDirectory.path() / "quelvane.ini");
             std::filesystem::create_directory(aDirectory.path() / "quelvane.ini");
         },
         true},
    };
    for (const Case& each : cases) {
        // Each case gets its own directory and monitor, so no file or remembered state carries
        // over from the case before.
        testing::TempDirectory place;
        place.write("quelvane.ini", "[A]\n");
        RuleFileMonitor watched(place.path() / "quelvane.ini");
        watched.markRead();
        each.change(place);
        watched.touched(start);
        // The cases that expect true also show that one second is past the wait, so a false speaks
        // of the file and not of the clock.
        EXPECT_EQ(watched.dueAndChanged(start + 1s), each.readAgain) << each.name;
    }
}

TEST_F(RuleFileMonitorTest, AFileThatStaysAwayIsNoChange) {
    // A missing file is a state to compare with like any other: still missing is no change, while
    // its first appearance below is one.
    monitor.markRead();  // there is none
    monitor.touched(start);
    EXPECT_FALSE(monitor.dueAndChanged(start + 1s));
    directory.write("quelvane.ini", "[A]\n");
    monitor.touched(start + 2s);
    EXPECT_TRUE(monitor.dueAndChanged(start + 3s));
}

}  // namespace
}  // namespace quelvane::rule_file_monitor_test
