// Loading the catalogue from a desktop: the filter, the window key, ambiguous
// keys, the order, the owning executable and windows that vanish.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_desktop.h"
#include "window_catalogue/window_finder.h"

namespace unitWindowFinder {
namespace {

using platform::kChildWindowStyle;
using platform::kToolWindowExStyle;
using quelvane::testing::TestDesktop;

constexpr std::uint32_t kPopupStyle = 0x80000000;   // WS_POPUP
constexpr std::uint32_t kVisibleStyle = 0x10000000;  // WS_VISIBLE

// "exe|title|class" of every record, in catalogue order.
std::vector<std::u16string> keysOf(const TWindowFinder& aFinder) {
    std::vector<std::u16string> keys;
    for (std::int32_t i = 0; i < aFinder.count(); ++i) {
        const TWindowRec& record = aFinder.getItem(i);
        keys.push_back(record.exeName() + u"|" + record.windowTitle() + u"|" + record.windowClass());
    }
    return keys;
}

std::vector<std::u16string> load(TestDesktop& aDesktop) {
    TWindowFinder finder(aDesktop);
    finder.loadWindowList();
    return keysOf(finder);
}

TEST(WindowEnumeration, LeavesOutChildAndToolWindowsOnly) {
    TestDesktop desktop;
    desktop.add(u"app.exe", u"Main", u"Frame", kVisibleStyle);
    desktop.add(u"app.exe", u"Hidden", u"Frame", 0);
    desktop.add(u"app.exe", u"Popup", u"Frame", kPopupStyle);
    desktop.add(u"app.exe", u"Child", u"Frame", kVisibleStyle | kChildWindowStyle);
    desktop.add(u"app.exe", u"Palette", u"Frame", kVisibleStyle, kToolWindowExStyle);
    desktop.add(u"app.exe", u"Both", u"Frame", kChildWindowStyle, kToolWindowExStyle | 0x8);
    EXPECT_EQ(load(desktop),
              (std::vector<std::u16string>{u"app.exe|Hidden|Frame", u"app.exe|Main|Frame", u"app.exe|Popup|Frame"}));
}

TEST(WindowEnumeration, DropsEveryWindowWhoseKeyIsShared) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::u16string>> windows;  // exe, title, class
        std::vector<std::u16string> expected;
    };
    const std::vector<Case> cases = {
        {"two alike", {{u"a.exe", u"T", u"C"}, {u"a.exe", u"T", u"C"}, {u"a.exe", u"U", u"C"}}, {u"a.exe|U|C"}},
        {"three alike", {{u"a.exe", u"T", u"C"}, {u"z.exe", u"K", u"C"}, {u"a.exe", u"T", u"C"}, {u"a.exe", u"T", u"C"}},
         {u"z.exe|K|C"}},
        {"letter case only", {{u"a.exe", u"Abc", u"C"}, {u"A.EXE", u"abc", u"c"}}, {}},
        {"accent case only", {{u"a.exe", u"\u00c9t\u00e9", u"C"}, {u"a.exe", u"\u00e9T\u00c9", u"C"}}, {}},
        {"accents differ", {{u"a.exe", u"ete", u"C"}, {u"a.exe", u"\u00e9t\u00e9", u"C"}},
         {u"a.exe|ete|C", u"a.exe|\u00e9t\u00e9|C"}},
        {"two untitled", {{u"a.exe", u"", u"C"}, {u"a.exe", u"", u"C"}, {u"a.exe", u"", u"D"}},
         {u"a.exe|(untitled)|D"}},
        {"untitled and (untitled)", {{u"a.exe", u"", u"C"}, {u"a.exe", u"(untitled)", u"C"}}, {}},
        {"same title, other class", {{u"a.exe", u"T", u"C"}, {u"a.exe", u"T", u"D"}}, {u"a.exe|T|C", u"a.exe|T|D"}},
        {"unknown processes alike", {{u"", u"T", u"C"}, {u"", u"T", u"C"}}, {}},
        {"sharp s and SS", {{u"a.exe", u"Stra\u00dfe", u"C"}, {u"a.exe", u"STRASSE", u"C"}}, {}},
        {"superscript differs", {{u"a.exe", u"Report\u00b2", u"C"}, {u"a.exe", u"Report2", u"C"}},
         {u"a.exe|Report2|C", u"a.exe|Report\u00b2|C"}},
        {"width differs", {{u"a.exe", u"\uff24\uff4f\uff43", u"C"}, {u"a.exe", u"Doc", u"C"}},
         {u"a.exe|Doc|C", u"a.exe|\uff24\uff4f\uff43|C"}},
    };
    for (const Case& c : cases) {
        TestDesktop desktop;
        for (const auto& w : c.windows) desktop.add(w[0], w[1], w[2]);
        EXPECT_EQ(load(desktop), c.expected) << c.what;
    }
}

TEST(WindowEnumeration, OrdersByWindowKeyInTheLocaleIgnoringCase) {
    TestDesktop desktop;
    desktop.add(u"b.exe", u"X", u"C");
    desktop.add(u"a.exe", u"Y", u"D");
    desktop.add(u"", u"x", u"y");
    desktop.add(u"A.exe", u"b", u"D");
    desktop.add(u"a.exe", u"\u00c9cole", u"D");
    EXPECT_EQ(load(desktop), (std::vector<std::u16string>{u"|x|y", u"A.exe|b|D", u"a.exe|\u00c9cole|D",
                                                           u"a.exe|Y|D", u"b.exe|X|C"}));
}

TEST(WindowEnumeration, KeepsTextsUpTo255UnitsAndNamesEmptyTitles) {
    TestDesktop desktop;
    const std::u16string longTitle(300, u'T');
    const std::u16string longClass = std::u16string(254, u'c') + u"XYZ";
    const platform::WindowHandle handle = desktop.add(u"long.exe", longTitle, longClass);
    desktop.add(u"blank.exe", u"", u"Blank");
    TWindowFinder finder(desktop);
    finder.loadWindowList();
    ASSERT_EQ(finder.count(), 2);
    EXPECT_EQ(finder.getItem(0).windowTitle(), u"(untitled)");
    const TWindowRec& record = finder.getItem(1);
    EXPECT_EQ(record.windowTitle(), longTitle.substr(0, 255));
    EXPECT_EQ(record.windowClass(), longClass.substr(0, 255));
    EXPECT_EQ(record.currentHandle(), handle);
    EXPECT_EQ(record.exeName(), u"long.exe");
}

TEST(WindowEnumeration, TakesOneProcessSnapshotPerLoadAndOnlyWhenNeeded) {
    TestDesktop desktop;
    desktop.add(u"a.exe", u"Only children", u"C", kChildWindowStyle);
    TWindowFinder finder(desktop);
    finder.loadWindowList();
    EXPECT_EQ(desktop.snapshotsTaken(), 0);

    for (char16_t letter = u'a'; letter < u'a' + 20; ++letter) {
        std::u16string exeName(u"p");
        exeName += letter;
        exeName += u".exe";
        desktop.add(exeName, u"W", u"C");
    }
    finder.loadWindowList();
    EXPECT_EQ(desktop.snapshotsTaken(), 1);
    EXPECT_EQ(finder.count(), 20);
    EXPECT_EQ(finder.getItem(19).exeName(), u"pt.exe");
    finder.loadWindowList();
    EXPECT_EQ(desktop.snapshotsTaken(), 2);
}

TEST(WindowEnumeration, UnknownProcessesGiveAnEmptyExecutableName) {
    TestDesktop desktop;
    desktop.add(u"gone.exe", u"Orphan", u"C");
    desktop.add(u"kept.exe", u"Kept", u"C");
    desktop.removeProcess(desktop.processOf(u"gone.exe"));
    EXPECT_EQ(load(desktop), (std::vector<std::u16string>{u"|Orphan|C", u"kept.exe|Kept|C"}));

    desktop.failSnapshots(true);
    EXPECT_EQ(load(desktop), (std::vector<std::u16string>{u"|Kept|C", u"|Orphan|C"}));
}

TEST(WindowEnumeration, LeavesOutAWindowThatVanishesWhileBeingEnumerated) {
    TestDesktop desktop;
    desktop.add(u"a.exe", u"First", u"C");
    const platform::WindowHandle doomed = desktop.add(u"a.exe", u"Doomed", u"C");
    desktop.add(u"a.exe", u"Last", u"C");
    desktop.onEnumerate([&desktop, doomed](platform::WindowHandle aHandle) {
        if (aHandle == doomed) desktop.destroyWindow(doomed);
    });
    EXPECT_EQ(load(desktop), (std::vector<std::u16string>{u"a.exe|First|C", u"a.exe|Last|C"}));
}

TEST(WindowEnumeration, LeavesOutAWindowDestroyedWhileItIsRead) {
    // Destroyed before or after its information, its title or its class was read.
    for (int reads = 0; reads < 4; ++reads) {
        TestDesktop desktop;
        desktop.add(u"a.exe", u"Kept", u"C");
        const platform::WindowHandle closing = desktop.add(u"a.exe", u"Closing", u"C");
        desktop.vanishAfterReads(closing, reads);
        EXPECT_EQ(load(desktop), (std::vector<std::u16string>{u"a.exe|Kept|C"})) << reads << " reads";
    }
}

TEST(WindowEnumeration, ReloadReplacesTheCatalogue) {
    TestDesktop desktop;
    const platform::WindowHandle renamed = desktop.add(u"a.exe", u"Before", u"C");
    desktop.add(u"a.exe", u"Other", u"C");
    TWindowFinder finder(desktop);
    finder.loadWindowList();
    ASSERT_EQ(finder.getItem(0).windowTitle(), u"Before");

    desktop.setWindowText(renamed, u"Renamed");
    desktop.add(u"a.exe", u"Other", u"C");  // now ambiguous
    finder.loadWindowList();
    EXPECT_EQ(keysOf(finder), (std::vector<std::u16string>{u"a.exe|Renamed|C"}));
    EXPECT_EQ(desktop.enumerations(), 2);
}

}  // namespace
}  // namespace unitWindowFinder
