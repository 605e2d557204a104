// What the keeper's lines say: which window each rename and set-back was
// for, what a save changed, why the keeper stopped, and a fight summed up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "tests/support/watch_mode_fixture.h"

namespace quelvane::watch_log_test {
namespace {

using namespace std::chrono_literals;
using testing::Lines;
using WatchLogTest = testing::WatchModeFixture;

TEST_F(WatchLogTest, EachRenameAndSetBackNamesItsWindowAndTheStopIsSaid) {
    const auto editor = desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    writeRules("[Editor]\nexe=notepad.exe\nsettitle=Scratch pad\n[Calc]\nexe=calc.exe\nsettitle=Sums\n");
    desktop.at(1s, [&] { desktop.setTitleByApp(editor, u"notes.txt - Notepad"); });
    desktop.at(2s, [&] { desktop.add(u"calc.exe", u"Calc\x1B[31mRED", u"CalcFrame"); });
    desktop.at(3s, [&] { desktop.requestStop(); });
    EXPECT_EQ(watchLines(), (Lines{
                                u"Processing Editor",
                                u"-- Success - [notepad.exe] 'Untitled - Notepad' -> 'Scratch pad'",
                                u"Processing Calc",
                                u"** Could not find window for this section",
                                u"Processing Editor",
                                u"-- Success - [notepad.exe] 'notes.txt - Notepad' -> 'Scratch pad'",
                                u"Processing Calc",
                                u"-- Success - [calc.exe] 'Calc\\e[31mRED' -> 'Sums'",
                                u"-- Stopped by a stop request: 2 titles given back",
                            }));
    EXPECT_EQ(titleOf(editor), u"notes.txt - Notepad");
}

TEST_F(WatchLogTest, ASaveSaysWhatItChanged) {
    struct Case {
        const char* name;
        std::string saved;
        std::u16string said;
    };
    const std::string editor = "[Editor]\nexe=notepad.exe\nsettitle=Scratch pad\n";
    const std::string calc = "[Calc]\nexe=calc.exe\nsettitle=Sums\n";
    const std::vector<Case> cases = {
        {"one added", editor + calc + "[Paint]\nexe=mspaint.exe\nsettitle=P\n", u"1 rule added"},
        {"one changed", editor + "[Calc]\nexe=calc.exe\nsettitle=Sums 2\n", u"1 rule changed"},
        {"one removed", editor, u"1 rule removed"},
        {"all three", "[Editor]\nexe=notepad.exe\nsettitle=Pad\n[A]\nexe=a\nsettitle=a\n[B]\nexe=b\nsettitle=b\n",
         u"2 rules added, 1 changed, 1 removed"},
        {"reordered", calc + editor, u"the rules' order changed"},
        {"written otherwise", "; same rules\n" + editor + calc, u"no rule changed"},
    };
    for (const Case& each : cases) {
        testing::WatchRun run;
        run.writeRules(editor + calc);
        run.desktop.at(1s, [&] { run.saveRules(each.saved); });
        const Lines lines = run.watch();
        EXPECT_NE(std::find(lines.begin(), lines.end(), u"-- Read the saved rule file: " + each.said), lines.end())
            << each.name;
    }
}

// Two and a half minutes of an application that answers every title with
// its own: a handful of lines in full, then one line a minute with a count.
TEST_F(WatchLogTest, AFightIsSummedUpOnceAMinute) {
    const auto stubborn = desktop.add(u"app.exe", u"Mine!", u"Frame");
    desktop.fightBack(stubborn, u"Mine!");
    writeRules("[Stubborn]\nexe=app.exe\nsettitle=Yours\n");
    desktop.at(150s, [&] { desktop.requestStop(); });
    const Lines lines = watchLines();
    const std::u16string summaryStart = u"-- [app.exe] 'Yours': set back ";
    std::uint64_t counted = 0;
    int summaries = 0;
    for (const std::u16string& line : lines) {
        if (!line.starts_with(summaryStart)) continue;
        ++summaries;
        const std::string count(line.begin() + static_cast<std::ptrdiff_t>(summaryStart.size()),
                                std::find(line.begin() + static_cast<std::ptrdiff_t>(summaryStart.size()), line.end(), u' '));
        counted += std::stoull(count);
        EXPECT_TRUE(line.ends_with(u" more times within a minute; its application keeps changing the title"));
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), u"Processing Stubborn"), 1 + 3) << "the first pass and three set-backs";
    EXPECT_EQ(summaries, 3) << "after the first minute, the second, and at the stop";
    // Every set-back is in a line: in full or counted.
    const int changes = desktop.titleChangesAtStop(stubborn);
    EXPECT_EQ(counted + 3, static_cast<std::uint64_t>(changes - 1));
    EXPECT_GT(changes, 5 * 140);
    EXPECT_EQ(lines.back(), u"-- Stopped by a stop request: 0 titles given back") << "it never read as the keeper left it";
}

// The count of set-backs not written in full, in words a reader expects:
// one more time, two more times.
TEST(WatchLogCounts, TheSummarySaysTimeForOneAndTimesForMore) {
    const struct {
        int changes;  // by the application, each answered by a set-back
        std::vector<std::u16string> summaries;
    } cases[] = {
        {3, {}},
        {4, {u"-- [app.exe] 'Yours': set back 1 more time within a minute; its application keeps changing the title"}},
        {5, {u"-- [app.exe] 'Yours': set back 2 more times within a minute; its application keeps changing the title"}},
    };
    for (const auto& each : cases) {
        testing::WatchRun run;
        const auto window = run.desktop.add(u"app.exe", u"Mine!", u"Frame");
        run.writeRules("[App]\nexe=app.exe\nsettitle=Yours\n");
        for (int i = 1; i <= each.changes; ++i) {
            run.desktop.at(std::chrono::seconds(i), [&run, window] { run.desktop.setTitleByApp(window, u"Mine!"); });
        }
        run.desktop.at(20s, [&run] { run.desktop.requestStop(); });
        std::vector<std::u16string> summaries;
        for (const std::u16string& line : run.watchLines()) {
            if (line.starts_with(u"-- [app.exe] 'Yours': set back ")) summaries.push_back(line);
        }
        EXPECT_EQ(summaries, each.summaries) << each.changes;
        EXPECT_EQ(run.desktop.titleAtStop(window), u"Yours") << each.changes;
    }
}

// A stop is answered within /STOP's bound: windows slow to answer leave
// their titles, and their records, for /RESTORE.
TEST_F(WatchLogTest, AStopGivesBackOnlyForAFewSeconds) {
    std::vector<platform::WindowHandle> slow;
    for (int i = 0; i < 5; ++i) {
        slow.push_back(desktop.add(u"slow.exe", u"Slow " + std::u16string(1, char16_t(u'1' + i)), u"Frame"));
        desktop.answerSlowly(slow.back(), 1s);
    }
    writeRules("[Slow]\nexe=slow.exe\nwindows=all\nsettitle=S%n%\n");
    const Lines lines = watchLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.at(lines.size() - 2), u"** 2 titles not given back in time: quelvane /RESTORE gives them back");
    EXPECT_EQ(lines.back(), u"-- Stopped by the end of the timeline: 3 titles given back");
    int kept = 0;
    for (const platform::WindowHandle window : slow) {
        if (!titleOf(window).starts_with(u"Slow ")) {
            ++kept;
            EXPECT_TRUE(desktop.titleRecord(window).has_value()) << "its record stays for /RESTORE";
        }
    }
    EXPECT_EQ(kept, 2);
}

}  // namespace
}  // namespace quelvane::watch_log_test
