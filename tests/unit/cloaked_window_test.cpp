// Windows cloaks windows rather than hiding them (a switch of virtual
// desktop, a suspended store app, a window the shell hides) and says so with
// EVENT_OBJECT_CLOAKED and UNCLOAKED: to a rule of shown windows a cloaked
// window is a hidden one, given back when cloaked and taken again when not.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/watch_mode_fixture.h"

namespace quelvane::cloaked_window_test {
namespace {

using namespace std::chrono_literals;
using testing::kSuccess;
using testing::Lines;
using Cloaked = platform::WindowFacts::Cloaked;

class CloakedWindowTest : public testing::WatchModeFixture {};

TEST_F(CloakedWindowTest, ARuleOfShownWindowsGivesBackACloakedWindowAndTakesItAgainUncloaked) {
    for (const Cloaked why : {Cloaked::app, Cloaked::shell, Cloaked::inherited}) {
        testing::WatchRun run;
        const auto store = run.desktop.addWindow({u"Calculator", u"ApplicationFrameWindow",
                                                  run.desktop.processOf(u"calc.exe"), {}, 0, true, Cloaked::none});
        const auto kept = run.desktop.addWindow({u"Photos", u"ApplicationFrameWindow",
                                                 run.desktop.processOf(u"photos.exe"), {}, 0, true, Cloaked::none});
        run.writeRules("[Calc]\nexe=calc.exe\nhidden=skip\nsettitle=Sums\n"
                       "[Photos]\nexe=photos.exe\nhidden=include\nsettitle=Pictures\n");
        run.desktop.at(1s, [&] {
            run.desktop.setCloaked(store, why);
            run.desktop.setCloaked(kept, why);
        });
        run.expectTitleAt(1001ms, store, u"Calculator");
        run.expectTitleAt(1001ms, kept, u"Pictures");
        run.desktop.at(2s, [&] {
            run.desktop.setCloaked(store, Cloaked::none);
            run.desktop.setCloaked(kept, Cloaked::none);
        });
        run.expectTitleAt(2001ms, store, u"Sums");
        EXPECT_EQ(run.watch(), (Lines{u"Processing Calc", std::u16string(kSuccess), u"Processing Photos",
                                      std::u16string(kSuccess),
                                      u"-- Let go: [calc.exe] 'Calculator' is hidden, and section [Calc] takes shown "
                                      u"windows alone; it has its own title back",
                                      u"Processing Calc", std::u16string(kSuccess)}))
            << static_cast<int>(why);
        EXPECT_EQ(run.keptTitleOf(kept), u"Pictures");
    }
}

// Cloaked from the start: not taken by a rule of shown windows until uncloaked.
TEST_F(CloakedWindowTest, AWindowCloakedFromTheStartIsTakenOnceUncloaked) {
    const auto other = desktop.addWindow({u"Mail", u"ApplicationFrameWindow", desktop.processOf(u"mail.exe"), {}, 0,
                                          false, Cloaked::app});
    writeRules("[Mail]\nexe=mail.exe\nhidden=skip\nsettitle=Inbox\n");
    desktop.at(1s, [&] { desktop.setCloaked(other, Cloaked::none); });
    EXPECT_EQ(watch(), (Lines{u"Processing Mail", u"** Could not find window for this section", u"Processing Mail",
                              std::u16string(kSuccess)}));
    EXPECT_EQ(keptTitleOf(other), u"Inbox");
}

}  // namespace
}  // namespace quelvane::cloaked_window_test
