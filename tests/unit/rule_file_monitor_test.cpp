// The keeper's watch on its rule file, on a simulated clock: a change is
// looked at once the writes settle, and only a file that differs from what
// the rules were read from is read again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/support/temp_directory.h"
#include "tool/rule_file_monitor.h"

namespace quelvane {
namespace {

using namespace std::chrono_literals;
using Clock = RuleFileMonitor::Clock;

class RuleFileMonitorTest : public ::testing::Test {
protected:
    testing::TempDirectory directory;
    std::filesystem::path ruleFile = directory.path() / "quelvane.ini";
    RuleFileMonitor monitor{ruleFile};
    Clock::time_point start{std::chrono::hours(1)};
};

TEST_F(RuleFileMonitorTest, LooksOnlyOnceTheWritesHaveSettled) {
    directory.write("quelvane.ini", "[A]\n");
    monitor.markRead();
    EXPECT_EQ(monitor.deadline(), std::nullopt);
    directory.write("quelvane.ini", "[B]\n");
    monitor.touched(start);
    EXPECT_EQ(monitor.deadline(), start + RuleFileMonitor::kSettle);
    EXPECT_FALSE(monitor.dueAndChanged(start + RuleFileMonitor::kSettle - 1ms));
    EXPECT_TRUE(monitor.dueAndChanged(start + RuleFileMonitor::kSettle));
    EXPECT_EQ(monitor.deadline(), std::nullopt) << "one look per change";
    EXPECT_FALSE(monitor.dueAndChanged(start + 1s));
}

TEST_F(RuleFileMonitorTest, AnotherWriteMovesTheLookOn) {
    directory.write("quelvane.ini", "[A]\n");
    monitor.markRead();
    monitor.touched(start);
    monitor.touched(start + 100ms);
    EXPECT_EQ(monitor.deadline(), start + 100ms + RuleFileMonitor::kSettle);
}

TEST_F(RuleFileMonitorTest, TellsASaveFromAnUnrelatedChange) {
    struct Case {
        const char* name;
        std::function<void(testing::TempDirectory&)> change;
        bool readAgain;
    };
    const std::vector<Case> cases = {
        {"another file beside it", [](testing::TempDirectory& aDirectory) { aDirectory.write("other.log", "x"); }, false},
        {"new content", [](testing::TempDirectory& aDirectory) { aDirectory.write("quelvane.ini", "[B]\n"); }, true},
        {"removed", [](testing::TempDirectory& aDirectory) { std::filesystem::remove(aDirectory.path() / "quelvane.ini"); }, true},
        {"replaced by a directory",
         [](testing::TempDirectory& aDirectory) {
             std::filesystem::remove(aDirectory.path() / "quelvane.ini");
             std::filesystem::create_directory(aDirectory.path() / "quelvane.ini");
         },
         true},
    };
    for (const Case& each : cases) {
        testing::TempDirectory place;
        place.write("quelvane.ini", "[A]\n");
        RuleFileMonitor watched(place.path() / "quelvane.ini");
        watched.markRead();
        each.change(place);
        watched.touched(start);
        EXPECT_EQ(watched.dueAndChanged(start + 1s), each.readAgain) << each.name;
    }
}

TEST_F(RuleFileMonitorTest, AFileThatStaysAwayIsNoChange) {
    monitor.markRead();  // there is none
    monitor.touched(start);
    EXPECT_FALSE(monitor.dueAndChanged(start + 1s));
    directory.write("quelvane.ini", "[A]\n");
    monitor.touched(start + 2s);
    EXPECT_TRUE(monitor.dueAndChanged(start + 3s));
}

}  // namespace
}  // namespace quelvane
