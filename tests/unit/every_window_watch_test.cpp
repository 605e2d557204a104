// quelvane /WATCH with rules of every window, on the in-memory desktop along
// a timeline: each window renamed is held, later ones are taken, numbers are
// kept while held and the lowest free one goes to a newcomer, set-backs and
// their limit count per window, a save keeps what a kept rule holds, and a
// newcomer costs the same however many windows are held.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/watch_mode_fixture.h"

namespace quelvane::every_window_watch_test {
namespace {

using namespace std::chrono_literals;
using platform::WindowHandle;
using testing::kSuccess;
using testing::Lines;

const std::string kTerminals = "[Terminals]\ntitle=Terminal\nwindows=all\nsettitle=Terminal %n%\n";

// Three terminals alike (twins, which no rule of the first window reaches)
// and the rules' run over them.
class Terminals : public testing::WatchRun {
public:
    Terminals() {
        for (int i = 0; i < 3; ++i) windows.push_back(open());
    }

    WindowHandle open() { return desktop.add(u"term.exe", u"Terminal", u"Term"); }

    std::vector<std::u16string> titles() const {
        std::vector<std::u16string> titles;
        for (const WindowHandle window : windows) titles.push_back(keptTitleOf(window));
        return titles;
    }

    std::vector<WindowHandle> windows;  // as the checks name them; a closed one may be replaced
};

struct EveryWindowWatchTest : ::testing::Test, Terminals {};

// "Processing SECTION" and "-- Success" aCount times over.
Lines successes(const std::u16string& aSection, int aCount) {
    Lines lines;
    for (int i = 0; i < aCount; ++i) {
        lines.push_back(u"Processing " + aSection);
        lines.emplace_back(kSuccess);
    }
    return lines;
}

TEST_F(EveryWindowWatchTest, HoldsEveryWindowItRenamedAndTakesEachThatAppearsLater) {
    writeRules(kTerminals);
    desktop.at(1s, [this] { windows.push_back(open()); });
    desktop.at(2s, [this] { desktop.setTitleByApp(windows[1], u"Terminal"); });
    desktop.at(3s, [this] { desktop.setTitleByApp(windows[3], u"vim"); });
    Lines expected = {u"Processing Terminals", std::u16string(kSuccess), std::u16string(kSuccess),
                      std::u16string(kSuccess)};
    for (const std::u16string& line : successes(u"Terminals", 3)) expected.push_back(line);
    EXPECT_EQ(watch(), expected);
    EXPECT_EQ(titles(), (std::vector<std::u16string>{u"Terminal 1", u"Terminal 2", u"Terminal 3", u"Terminal 4"}));
    EXPECT_EQ(desktop.titleChangesAtStop(windows[0]), 1) << "a window left alone is not written again";
}

TEST(EveryWindowWatch, NumbersAreKeptWhileHeldAndANewcomerTakesTheLowestFree) {
    struct Case {
        const char* what;
        std::string rules;
        std::function<void(Terminals&)> timeline;  // from three terminals numbered 1, 2, 3
        std::vector<std::u16string> titles;
    };
    const std::string wildcard = "[Terminals]\nmatch=wildcard\ntitle=Term*\nwindows=all\nsettitle=Terminal %n%\n";
    const Case cases[] = {
        {"the second of three closes, another opens: it is the second", kTerminals,
         [](Terminals& t) {
             t.desktop.at(1s, [&t] { t.desktop.destroyWindow(t.windows[1]); });
             t.desktop.at(2s, [&t] { t.windows[1] = t.open(); });
         },
         {u"Terminal 1", u"Terminal 2", u"Terminal 3"}},
        {"the first and the third close: the next two take 1, then 3; then 4", kTerminals,
         [](Terminals& t) {
             t.desktop.at(1s, [&t] {
                 t.desktop.destroyWindow(t.windows[0]);
                 t.desktop.destroyWindow(t.windows[2]);
             });
             t.desktop.at(2s, [&t] { t.windows[0] = t.open(); });
             t.desktop.at(3s, [&t] { t.windows[2] = t.open(); });
             t.desktop.at(4s, [&t] { t.windows.push_back(t.open()); });
         },
         {u"Terminal 1", u"Terminal 2", u"Terminal 3", u"Terminal 4"}},
        {"the highest closes, then the second: a newcomer is the second, the next the third", kTerminals,
         [](Terminals& t) {
             t.desktop.at(1s, [&t] { t.desktop.destroyWindow(t.windows[2]); });
             t.desktop.at(2s, [&t] { t.desktop.destroyWindow(t.windows[1]); });
             t.desktop.at(3s, [&t] { t.windows[1] = t.open(); });
             t.desktop.at(4s, [&t] { t.windows[2] = t.open(); });
         },
         {u"Terminal 1", u"Terminal 2", u"Terminal 3"}},
        {"one that stops matching a wildcard rule is let go, and its number with it", wildcard,
         [](Terminals& t) {
             t.desktop.at(1s, [&t] { t.desktop.setTitleByApp(t.windows[0], u"vim"); });
             t.desktop.at(2s, [&t] { t.windows.push_back(t.open()); });
         },
         {u"vim", u"Terminal 2", u"Terminal 3", u"Terminal 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Terminals t;
        t.writeRules(c.rules);
        const std::vector<WindowHandle> first = t.windows;
        c.timeline(t);
        t.watch();
        EXPECT_EQ(t.titles(), c.titles);
        // Numbers never shift: a window held all along was written once.
        for (std::size_t i = 0; i < first.size(); ++i) {
            if (first[i] == t.windows[i] && t.keptTitleOf(first[i]) == c.titles[i]) {
                EXPECT_EQ(t.desktop.titleChangesAtStop(first[i]), 1) << "window " << i;
            }
        }
    }
}

TEST_F(EveryWindowWatchTest, AWindowALaterRuleRenamedIsThatRulesAndItsNumberIsFree) {
    const WindowHandle other = desktop.add(u"other.exe", u"Terminal", u"Term");  // first by key: number 1
    writeRules(kTerminals + "[Other]\nexe=other.exe\nsettitle=Theirs\n");
    desktop.at(1s, [&] { desktop.setTitleByApp(other, u"Terminal"); });  // set back to the last renamer's title
    desktop.at(2s, [this] { windows.push_back(open()); });
    Lines expected = {u"Processing Terminals", std::u16string(kSuccess), std::u16string(kSuccess),
                      std::u16string(kSuccess), std::u16string(kSuccess), u"Processing Other", std::u16string(kSuccess)};
    for (const std::u16string& line : successes(u"Other", 1)) expected.push_back(line);
    for (const std::u16string& line : successes(u"Terminals", 1)) expected.push_back(line);
    EXPECT_EQ(watch(), expected);
    EXPECT_EQ(keptTitleOf(other), u"Theirs");
    EXPECT_EQ(titles(), (std::vector<std::u16string>{u"Terminal 2", u"Terminal 3", u"Terminal 4", u"Terminal 1"}));
}

TEST_F(EveryWindowWatchTest, EachWindowThatFightsBackHasALimitOfItsOwn) {
    for (const WindowHandle window : windows) desktop.fightBack(window, u"Terminal");
    writeRules(kTerminals);
    desktop.at(10s, [this] { desktop.requestStop(); });  // it would go on for ever
    watch();
    for (const WindowHandle window : windows) {
        const int changes = desktop.titleChangesAtStop(window);
        // A burst of three at once, then five a second: for each window.
        EXPECT_LE(changes, 1 + 3 + 5 * 10);
        EXPECT_GE(changes, 5 * 10 - 2);
    }
}

TEST_F(EveryWindowWatchTest, ASaveKeepsAKeptRulesWindowsAndNumbersAndRenumbersForAChangedOne) {
    writeRules(kTerminals);
    desktop.at(1s, [this] { desktop.destroyWindow(windows[0]); });
    desktop.at(2s, [this] { saveRules(kTerminals + "[Other]\ntitle=Absent\nsettitle=x\n"); });
    expectTitleAt(3s, windows[2], u"Terminal 3");
    desktop.at(4s, [this] { windows[0] = open(); });  // still the lowest free
    expectTitleAt(5s, windows[0], u"Terminal 1");
    desktop.at(6s, [this] { saveRules("[Terminals]\ntitle=Terminal\nwindows=all\nsettitle=T%n%\n"); });
    const Lines lines = watch();
    EXPECT_EQ(titles(), (std::vector<std::u16string>{u"T3", u"T1", u"T2"})) << "the catalogue's order, again from 1";
    EXPECT_EQ(desktop.titleChangesAtStop(windows[1]), 2) << "renamed at the start and by the changed rule only";
    Lines expected = {u"Processing Terminals", std::u16string(kSuccess), std::u16string(kSuccess),
                      std::u16string(kSuccess), u"-- Read the saved rule file: 1 rule added",
                      u"Processing Other", std::u16string(testing::kNotFound)};
    for (const std::u16string& line : successes(u"Terminals", 1)) expected.push_back(line);
    for (const std::u16string& line :
         Lines{u"-- Read the saved rule file: 1 rule changed, 1 removed", u"Processing Terminals",
               std::u16string(kSuccess), std::u16string(kSuccess), std::u16string(kSuccess)}) {
        expected.push_back(line);
    }
    EXPECT_EQ(lines, expected);
}

// The work for a newcomer is its own reads, not a walk over the held windows.
TEST(EveryWindowWatch, ANewcomerCostsTheSameReadsWhetherTenOrAThousandAreHeld) {
    const auto readsForTenNewcomers = [](int aHeld) {
        testing::WatchRun run;
        for (int i = 0; i < aHeld; ++i) run.desktop.add(u"term.exe", u"Terminal", u"Term");
        run.writeRules(kTerminals);
        int before = 0;
        int after = 0;
        run.desktop.at(1s, [&] { before = run.desktop.factReads(); });
        for (int i = 0; i < 10; ++i) {
            run.desktop.at(1s + std::chrono::milliseconds(i + 1), [&] { run.desktop.add(u"term.exe", u"Terminal", u"Term"); });
        }
        run.desktop.at(2s, [&] { after = run.desktop.factReads(); });
        run.watch();
        EXPECT_EQ(run.desktop.enumerations(), 1) << aHeld << " held";
        return after - before;
    };
    const int few = readsForTenNewcomers(10);
    EXPECT_GT(few, 0);
    EXPECT_EQ(readsForTenNewcomers(1000), few);
}

// Every way of reading unchanged rules again keeps each window and its
// number, as a save of them does: no title changes.
TEST(EveryWindowWatch, ReadingUnchangedRulesAgainKeepsEveryWindowsNumber) {
    struct Case {
        const char* what;
        std::function<void(Terminals&)> readAgain;
    };
    const Case cases[] = {
        {"a save", [](Terminals& t) { t.saveRules(kTerminals); }},
        {"/RELOAD, SIGHUP, a second /WATCH or the menu's Reload", [](Terminals& t) { t.desktop.requestReload(); }},
        {"Pause, then Resume",
         [](Terminals& t) {
             t.desktop.requestPause(true);
             t.desktop.at(4s, [&t] { t.desktop.requestPause(false); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Terminals t;
        t.writeRules(kTerminals);
        // The first closes, a newcomer takes the lowest free number: 1, 2, 3
        // for the newcomer and the two others, last in the catalogue's order.
        t.desktop.at(1s, [&t] { t.desktop.destroyWindow(t.windows[0]); });
        t.desktop.at(2s, [&t] { t.windows[0] = t.open(); });
        t.desktop.at(3s, [&] { c.readAgain(t); });
        t.expectTitleAt(5s, t.windows[0], u"Terminal 1");
        t.expectTitleAt(5s, t.windows[1], u"Terminal 2");
        t.expectTitleAt(5s, t.windows[2], u"Terminal 3");
        // Held still, with those numbers: one more closes, the next takes its number.
        t.desktop.at(6s, [&t] { t.desktop.destroyWindow(t.windows[1]); });
        t.desktop.at(7s, [&t] { t.windows[1] = t.open(); });
        t.watch();
        EXPECT_EQ(t.titles(), (std::vector<std::u16string>{u"Terminal 1", u"Terminal 2", u"Terminal 3"}));
    }
}

// Two rules of every window over the same windows: the last holds each of
// them, in the first pass, for a window that opens later, and after a reload.
TEST_F(EveryWindowWatchTest, OfTwoRulesOverTheSameWindowsTheLastHoldsThemWhateverTheTiming) {
    writeRules("[A]\ntitle=Terminal\nwindows=all\nsettitle=A %n%\n[B]\ntitle=Terminal\nwindows=all\nsettitle=B %n%\n");
    expectTitleAt(500ms, windows[2], u"B 3");
    desktop.at(1s, [this] { windows.push_back(open()); });
    desktop.at(2s, [this] { EXPECT_EQ(titleOf(windows[3]), u"B 4") << "a window that opens later"; });
    desktop.at(3s, [this] { desktop.requestReload(); });
    desktop.at(4s, [this] { desktop.setTitleByApp(windows[0], u"Terminal"); });
    watch();
    EXPECT_EQ(titles(), (std::vector<std::u16string>{u"B 1", u"B 2", u"B 3", u"B 4"}));
}

}  // namespace
}  // namespace quelvane::every_window_watch_test
