// Loading the catalogue from a desktop: the filter, the window key, ambiguous
// keys, the order, the owning executable and windows that vanish.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_desktop.h"
#include "window_catalogue/window_finder.h"

namespace unitWindowFinder::window_enumeration_test {
namespace {

using platform::memory::kChildWindow;
using platform::memory::kToolWindow;
using quelvane::testing::TestDesktop;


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
    desktop.add(u"app.exe", u"Main", u"Frame");
    desktop.add(u"app.exe", u"Popup", u"Frame");
    desktop.add(u"app.exe", u"Child", u"Frame", kChildWindow);
    desktop.add(u"app.exe", u"Palette", u"Frame", kToolWindow);
    desktop.add(u"app.exe", u"Both", u"Frame", {true, true});
    EXPECT_EQ(load(desktop), (std::vector<std::u16string>{u"app.exe|Main|Frame", u"app.exe|Popup|Frame"}));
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
    TestDesktop desktop;
    desktop.add(u"a.exe", u"Kept", u"C");
    const platform::WindowHandle closing = desktop.add(u"a.exe", u"Closing", u"C");
    desktop.vanishAfterReads(closing, 0);
    EXPECT_EQ(load(desktop), (std::vector<std::u16string>{u"a.exe|Kept|C"}));
}

TEST(WindowEnumeration, RemembersEveryVisitedWindowAndWhyItIsLeftOut) {
    TestDesktop desktop;
    const auto kept = desktop.add(u"a.exe", u"Kept", u"C");
    const auto child = desktop.add(u"a.exe", u"Child", u"C", kChildWindow);
    const auto twin1 = desktop.add(u"a.exe", u"Twin", u"C");
    const auto tool = desktop.add(u"b.exe", u"", u"P", kToolWindow);
    const auto twin2 = desktop.add(u"A.EXE", u"twin", u"c");
    const auto gone = desktop.add(u"a.exe", u"Gone", u"C");
    const auto orphan = desktop.add(u"", u"Orphan", u"C");
    desktop.vanishAfterReads(gone, 0);
    TWindowFinder finder(desktop);
    finder.loadWindowList();

    struct Expected {
        platform::WindowHandle handle;
        TExclusion reason;
        std::u16string title;
        bool knownProcess;
    };
    const std::vector<Expected> expected = {
        {kept, TExclusion::none, u"Kept", true},          {child, TExclusion::child, u"Child", true},
        {twin1, TExclusion::ambiguous, u"Twin", true},    {tool, TExclusion::tool, u"(untitled)", true},
        {twin2, TExclusion::ambiguous, u"twin", true},    {gone, TExclusion::gone, u"", false},
        {orphan, TExclusion::none, u"Orphan", true},
    };
    const std::vector<TVisitedWindow>& visited = finder.visitedWindows();
    ASSERT_EQ(visited.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(visited[i].handle, expected[i].handle);
        EXPECT_EQ(visited[i].reason, expected[i].reason);
        EXPECT_EQ(visited[i].windowTitle, expected[i].title);
        EXPECT_EQ(visited[i].processId.has_value(), expected[i].knownProcess);
    }
    EXPECT_EQ(visited[3].exeName, u"b.exe");  // the owner is named for windows left out, too
    EXPECT_EQ(visited[6].exeName, u"");       // a process the snapshot does not know

    finder.clear();
    EXPECT_TRUE(finder.visitedWindows().empty());
}

// "exe|title|class@handle" of every window getWindows gives.
std::vector<std::u16string> everyWindow(const TWindowFinder& aFinder, const TWindowCriteria& aCriteria = {}) {
    std::vector<std::u16string> windows;
    for (const TWindowRec* record : aFinder.getWindows(aCriteria)) {
        std::u16string handle;
        for (std::uintptr_t h = record->currentHandle(); h != 0; h /= 16) handle.insert(0, 1, u"0123456789abcdef"[h % 16]);
        windows.push_back(record->exeName() + u"|" + record->windowTitle() + u"|" + record->windowClass() + u"@" + handle);
    }
    return windows;
}

TEST(WindowEnumeration, EveryWindowTwinsIncludedComesInCatalogueOrderTwinsByProcessThenHandle) {
    TestDesktop desktop;
    // Three processes of one executable, their ids unlike the order they appear in.
    desktop.addProcess(30, u"t.exe");
    desktop.addProcess(10, u"t.exe");
    desktop.addProcess(20, u"t.exe");
    const auto twin = [&](platform::ProcessId aProcess, std::u16string aTitle) {
        return desktop.addWindow({std::move(aTitle), u"Term", aProcess, {}});
    };
    twin(30, u"Terminal");                                 // 0x10010
    desktop.add(u"a.exe", u"Alone", u"C");                 // 0x10020
    twin(10, u"TERMINAL");                                 // 0x10030, the same key in another letter case
    desktop.addWindow({u"Terminal", u"Term", 10, kChildWindow});
    desktop.addWindow({u"Terminal", u"Term", 20, kToolWindow});
    twin(10, u"Terminal");                                 // 0x10060
    desktop.add(u"z.exe", u"Last", u"C");                  // 0x10070
    twin(20, u"Terminal");                                 // 0x10080
    desktop.add(u"b.exe", u"Pair", u"C");                  // 0x10090
    desktop.add(u"b.exe", u"Pair", u"C");                  // 0x100a0
    TWindowFinder finder(desktop);
    finder.loadWindowList();

    EXPECT_EQ(everyWindow(finder), (std::vector<std::u16string>{
                                       u"a.exe|Alone|C@10020",
                                       u"b.exe|Pair|C@10090",
                                       u"b.exe|Pair|C@100a0",
                                       u"t.exe|TERMINAL|Term@10030",
                                       u"t.exe|Terminal|Term@10060",
                                       u"t.exe|Terminal|Term@10080",
                                       u"t.exe|Terminal|Term@10010",
                                       u"z.exe|Last|C@10070",
                                   }));
    EXPECT_EQ(everyWindow(finder, {u"", u"terminal", u"", TMatchMode::exact}),
              (std::vector<std::u16string>{u"t.exe|TERMINAL|Term@10030", u"t.exe|Terminal|Term@10060",
                                           u"t.exe|Terminal|Term@10080", u"t.exe|Terminal|Term@10010"}));
    EXPECT_EQ(everyWindow(finder, {u"?.exe", u"*a*", u"C", TMatchMode::wildcard}),
              (std::vector<std::u16string>{u"a.exe|Alone|C@10020", u"b.exe|Pair|C@10090", u"b.exe|Pair|C@100a0",
                                           u"z.exe|Last|C@10070"}));
    EXPECT_EQ(everyWindow(finder, {u"absent.exe", u"", u"", TMatchMode::exact}), std::vector<std::u16string>{});
    // The catalogue itself, and so /LIST, still leaves the twins out.
    EXPECT_EQ(keysOf(finder), (std::vector<std::u16string>{u"a.exe|Alone|C", u"z.exe|Last|C"}));

    finder.clear();
    EXPECT_EQ(everyWindow(finder), std::vector<std::u16string>{});
    desktop.destroyWindow(0x10030);
    desktop.destroyWindow(0x100a0);
    finder.loadWindowList();
    EXPECT_EQ(everyWindow(finder, {u"", u"", u"Term", TMatchMode::exact}),
              (std::vector<std::u16string>{u"t.exe|Terminal|Term@10060", u"t.exe|Terminal|Term@10080",
                                           u"t.exe|Terminal|Term@10010"}))
        << "a reload starts afresh";
    EXPECT_EQ(keysOf(finder), (std::vector<std::u16string>{u"a.exe|Alone|C", u"b.exe|Pair|C", u"z.exe|Last|C"}));
}

TEST(WindowEnumeration, AFramedAppIsNamedByItsOwnProcessAndTheHostIsRemembered) {
    TestDesktop desktop;
    const platform::ProcessId host = desktop.processOf(u"ApplicationFrameHost.exe");
    const platform::ProcessId app = desktop.processOf(u"CalculatorApp.exe");
    const auto hosted = desktop.addWindow({u"Calculator", u"ApplicationFrameWindow", app, {}, host});
    const auto unhosted = desktop.addWindow({u"Settings", u"ApplicationFrameWindow", host, {}});
    desktop.addWindow({u"Orphaned", u"ApplicationFrameWindow", 999999, {}, host});
    TWindowFinder finder(desktop);
    finder.loadWindowList();
    EXPECT_EQ(keysOf(finder), (std::vector<std::u16string>{u"|Orphaned|ApplicationFrameWindow",
                                                           u"ApplicationFrameHost.exe|Settings|ApplicationFrameWindow",
                                                           u"CalculatorApp.exe|Calculator|ApplicationFrameWindow"}));
    const TWindowCriteria calculator{u"calculatorapp.exe", u"", u"", TMatchMode::exact};
    ASSERT_NE(finder.getWindow(calculator), nullptr);
    EXPECT_EQ(finder.getWindow(calculator)->currentHandle(), hosted);
    EXPECT_EQ(finder.getWindow(calculator)->processId(), app);
    const std::vector<TVisitedWindow>& visited = finder.visitedWindows();
    ASSERT_EQ(visited.size(), 3u);
    EXPECT_EQ(visited[0].hostExeName, std::optional<std::u16string>(u"ApplicationFrameHost.exe"));
    EXPECT_EQ(visited[1].handle, unhosted);
    EXPECT_EQ(visited[1].hostExeName, std::nullopt);
    EXPECT_EQ(visited[2].exeName, u"");
    EXPECT_EQ(visited[2].hostExeName, std::optional<std::u16string>(u"ApplicationFrameHost.exe"));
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
}  // namespace unitWindowFinder::window_enumeration_test
