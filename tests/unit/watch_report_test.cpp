// How the events of one window fold together within one report, as every
// backend hands them on.
#include <gtest/gtest.h>

#include <vector>

#include "platform/desktop_watch.h"

namespace platform::watch_report_test {
namespace {

using enum WindowChange;

struct FoldCase {
    const char* name;
    std::vector<WindowChange> heard;
    WindowChange reported;
};

class WatchReportFolds : public ::testing::TestWithParam<FoldCase> {};

TEST_P(WatchReportFolds, OneEventPerWindowOfTheKindThatCounts) {
    WatchReport report;
    for (const WindowChange change : GetParam().heard) report.add(WindowEvent{0x42, change});
    EXPECT_EQ(report.windows(), (std::vector<WindowEvent>{{0x42, GetParam().reported}}));
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, WatchReportFolds,
    ::testing::Values(FoldCase{"ChangedTwice", {changed, changed}, changed},
                      FoldCase{"AppearedThenChanged", {appeared, changed}, appeared},
                      FoldCase{"ChangedThenAppeared", {changed, appeared}, appeared},
                      // Its handle given to a new window: the new one must be
                      // read, and the close is not lost in that.
                      FoldCase{"ClosedThenAppeared", {closed, appeared}, replaced},
                      FoldCase{"AppearedThenClosed", {appeared, closed}, closed},
                      FoldCase{"ChangedThenClosed", {changed, closed}, closed},
                      FoldCase{"ClosedThenChanged", {closed, changed}, closed},
                      FoldCase{"ClosedAppearedChanged", {closed, appeared, changed}, replaced},
                      FoldCase{"AppearedClosedAppeared", {appeared, closed, appeared}, replaced},
                      FoldCase{"ChangedClosedAppeared", {changed, closed, appeared}, replaced},
                      FoldCase{"ReplacedThenClosed", {closed, appeared, closed}, destroyed},
                      FoldCase{"ReplacedTwice", {closed, appeared, closed, appeared}, replaced},
                      // A destroy is never lost, whatever follows it.
                      FoldCase{"DestroyedThenAppeared", {destroyed, appeared}, replaced},
                      FoldCase{"DestroyedThenChanged", {destroyed, changed}, destroyed},
                      FoldCase{"DestroyedThenClosed", {destroyed, closed}, destroyed},
                      FoldCase{"DestroyedAppearedClosed", {destroyed, appeared, closed}, destroyed},
                      FoldCase{"AppearedThenDestroyed", {appeared, destroyed}, destroyed},
                      // A new title alone: whatever else is heard of the window says more.
                      FoldCase{"RetitledTwice", {retitled, retitled}, retitled},
                      FoldCase{"RetitledThenChanged", {retitled, changed}, changed},
                      FoldCase{"ChangedThenRetitled", {changed, retitled}, changed},
                      FoldCase{"AppearedThenRetitled", {appeared, retitled}, appeared},
                      FoldCase{"RetitledThenAppeared", {retitled, appeared}, appeared},
                      FoldCase{"RetitledThenClosed", {retitled, closed}, closed},
                      FoldCase{"ClosedThenRetitled", {closed, retitled}, closed},
                      FoldCase{"ReplacedThenRetitled", {closed, appeared, retitled}, replaced},
                      FoldCase{"DestroyedThenRetitled", {destroyed, retitled}, destroyed}),
    [](const ::testing::TestParamInfo<FoldCase>& anInfo) { return std::string(anInfo.param.name); });

TEST(WatchReport, KeepsWindowsInTheOrderTheyWereFirstHeardOf) {
    WatchReport report;
    for (const WindowEvent event : {WindowEvent{3, changed}, WindowEvent{1, appeared}, WindowEvent{3, closed},
                                    WindowEvent{2, changed}, WindowEvent{1, changed}}) {
        report.add(event);
    }
    EXPECT_EQ(report.windows(), (std::vector<WindowEvent>{{3, closed}, {1, appeared}, {2, changed}}));
}

TEST(WatchReport, IsEmptyOnlyWithNothingToTell) {
    WatchReport report;
    EXPECT_TRUE(report.empty());
    report.ruleFileTouched = true;
    EXPECT_FALSE(report.empty());
    WatchReport stop;
    stop.stopRequested = true;
    EXPECT_FALSE(stop.empty());
    WatchReport window;
    window.add(WindowEvent{1, changed});
    EXPECT_FALSE(window.empty());
}

}  // namespace
}  // namespace platform::watch_report_test
