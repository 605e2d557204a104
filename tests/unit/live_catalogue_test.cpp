// The catalogue kept up to date event by event must always hold what a fresh
// load of the same desktop holds, in the same order, and say which windows a
// change touched.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/test_desktop.h"
#include "window_catalogue/live_catalogue.h"
#include "window_catalogue/window_finder.h"

namespace unitWindowFinder::live_catalogue_test {
namespace {

using platform::WindowHandle;
using quelvane::testing::TestDesktop;

std::vector<WindowHandle> freshLoad(TestDesktop& aDesktop) {
    TWindowFinder finder(aDesktop);
    finder.loadWindowList();
    std::vector<WindowHandle> handles;
    for (std::int32_t i = 0; i < finder.count(); ++i) handles.push_back(finder.getItem(i).currentHandle());
    return handles;
}

TEST(LiveCatalogue, AgreesWithAFreshLoadAfterEveryChange) {
    const std::vector<std::u16string> exes = {u"a.exe", u"A.EXE", u"b.exe", u""};
    const std::vector<std::u16string> texts = {u"", u"T", u"t", u"\u00c9t\u00e9", u"\u00e9T\u00c9", u"(untitled)", u"x|y"};
    std::mt19937 random(7);
    const auto pick = [&random](const auto& aPool) { return aPool[random() % aPool.size()]; };
    for (int round = 0; round < 30; ++round) {
        TestDesktop desktop;
        std::vector<WindowHandle> windows;
        for (int i = 0; i < 12; ++i) windows.push_back(desktop.add(pick(exes), pick(texts), pick(texts)));
        TWindowFinder finder(desktop);
        finder.loadWindowList();
        TLiveCatalogue live(desktop);
        live.reset(finder.visitedWindows());
        ASSERT_EQ(live.catalogued(), freshLoad(desktop));

        for (int step = 0; step < 40; ++step) {
            WindowHandle changed = windows[random() % windows.size()];
            switch (random() % 5) {
                case 0: desktop.setTitleByApp(changed, pick(texts)); break;
                case 1: desktop.setClassByApp(changed, pick(texts)); break;
                case 2: desktop.setKindByApp(changed, {random() % 4 == 0, random() % 4 == 0}); break;
                case 3: desktop.destroyWindow(changed); break;
                default:
                    changed = desktop.add(pick(exes), pick(texts), pick(texts));
                    windows.push_back(changed);
            }
            const std::vector<WindowHandle> before = live.catalogued();
            const std::vector<WindowHandle> affected = live.refresh(changed);
            const std::vector<WindowHandle> after = freshLoad(desktop);
            ASSERT_EQ(live.catalogued(), after) << "round " << round << ", step " << step;
            // Every window that came into the catalogue or left it was reported.
            for (const WindowHandle handle : windows) {
                const bool was = std::count(before.begin(), before.end(), handle) != 0;
                const bool is = std::count(after.begin(), after.end(), handle) != 0;
                if (was != is) {
                    EXPECT_TRUE(std::count(affected.begin(), affected.end(), handle) != 0);
                }
            }
        }
    }
}

TEST(LiveCatalogue, ARefreshThatFindsNothingNewReportsNothing) {
    TestDesktop desktop;
    const WindowHandle window = desktop.add(u"a.exe", u"T", u"C");
    TWindowFinder finder(desktop);
    finder.loadWindowList();
    TLiveCatalogue live(desktop);
    live.reset(finder.visitedWindows());
    EXPECT_TRUE(live.refresh(window).empty());
    desktop.setTitleByApp(window, u"U");
    EXPECT_EQ(live.refresh(window), std::vector<WindowHandle>{window});
    EXPECT_EQ(live.find(window)->windowTitle, u"U");
}

}  // namespace
}  // namespace unitWindowFinder::live_catalogue_test
