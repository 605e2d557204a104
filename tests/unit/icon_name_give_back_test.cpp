// The icon name (X11's, which a minimised window shows) goes with the title
// and comes back as the window had it, on every way a title is given back:
// a window that had none has none again, one that was its title is its
// application's title again, one set apart from its title is never touched.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/watch_mode_fixture.h"
#include "tool/authoring/rename_window.h"
#include "tool/program/program.h"

namespace quelvane::icon_name_give_back_test {
namespace {

using namespace std::chrono_literals;
using platform::WindowHandle;
using testing::WatchRun;

constexpr char16_t kTitle[] = u"admin@prod: ~";
constexpr std::string_view kProdRule = "[Prod]\nexe=xterm\nmatch=wildcard\ntitle=*@prod*\nsettitle=[PROD] %title%\n";

class OwnClaim final : public platform::KeeperClaim {};

// /RENAME with no keeper running: the claim is this run's.
KeeperLink noKeeper() {
    KeeperLink link;
    link.claim = [] { return std::make_unique<OwnClaim>(); };
    link.tell = [](platform::KeeperCommand) { return platform::KeeperAnswer::noKeeper; };
    return link;
}

int runPlain(WatchRun& aRun, std::vector<std::u16string> someArguments = {}) {
    testing::RecordingLineWriter output;
    return runProgram(someArguments, (aRun.directory.path() / "quelvane").u16string(), aRun.desktop, output);
}

std::optional<std::u16string> iconNameOf(const WatchRun& aRun, WindowHandle aWindow) {
    return aRun.desktop.window(aWindow).spec.iconName;
}

// How the window's icon name stood before any rename.
struct IconStart {
    const char* name;
    std::optional<std::u16string> iconName;
    bool followsTitle;  // none, or the title: it shows the tool's title while renamed
};

// One way a title is renamed and then given back. It checks, while the
// window is renamed, that the icon name is as anExpectedWhileRenamed says
// (given the title then shown), and leaves the window with its own title.
struct GiveBackPath {
    const char* name;
    std::u16string appTitleAtTheEnd;  // the application's own title once given back
    std::function<void(WatchRun&, WindowHandle, const std::function<void(const std::u16string&)>&)> play;
};

std::vector<GiveBackPath> giveBackPaths() {
    return {
        {"RestoreAfterAPlainRun", kTitle,
         [](WatchRun& aRun, WindowHandle, const auto& anExpectRenamed) {
             aRun.writeRules(kProdRule);
             ASSERT_EQ(runPlain(aRun), 0);
             anExpectRenamed(std::u16string(u"[PROD] ") + kTitle);
             ASSERT_EQ(runPlain(aRun, {u"/RESTORE"}), 0);
         }},
        {"RestoreAfterTwoPlainRunsWithATitleChangeBetween", u"admin@prod: /etc",
         [](WatchRun& aRun, WindowHandle aWindow, const auto& anExpectRenamed) {
             aRun.writeRules(kProdRule);
             ASSERT_EQ(runPlain(aRun), 0);
             aRun.desktop.setTitleByApp(aWindow, u"admin@prod: /etc");
             ASSERT_EQ(runPlain(aRun), 0);
             anExpectRenamed(u"[PROD] admin@prod: /etc");
             ASSERT_EQ(runPlain(aRun, {u"/RESTORE"}), 0);
         }},
        {"RenameForgotten", kTitle,
         [](WatchRun& aRun, WindowHandle aWindow, const auto& anExpectRenamed) {
             const std::filesystem::path rules = aRun.directory.path() / "quelvane.ini";
             testing::RecordingLineWriter output;
             ASSERT_EQ(runRename(aRun.desktop, aWindow, u"Prod shell", nullptr, rules, noKeeper(), output), 0);
             anExpectRenamed(u"Prod shell");
             ASSERT_EQ(runRename(aRun.desktop, aWindow, u"", nullptr, rules, noKeeper(), output), 0);
         }},
        {"KeeperStopped", kTitle,
         [](WatchRun& aRun, WindowHandle, const auto& anExpectRenamed) {
             aRun.writeRules(kProdRule);
             aRun.desktop.at(1s, [&] { anExpectRenamed(std::u16string(u"[PROD] ") + kTitle); });
             aRun.watchLines();
         }},
        {"KeeperLetsGo", u"admin@dev: ~",
         [](WatchRun& aRun, WindowHandle aWindow, const auto& anExpectRenamed) {
             aRun.writeRules(kProdRule);
             aRun.desktop.at(1s, [&] { anExpectRenamed(std::u16string(u"[PROD] ") + kTitle); });
             // No longer a prod window: the keeper lets it go at once, while it runs.
             aRun.desktop.at(2s, [&aRun, aWindow] { aRun.desktop.setTitleByApp(aWindow, u"admin@dev: ~"); });
             aRun.desktop.at(3s, [&aRun, aWindow] { EXPECT_EQ(aRun.titleOf(aWindow), u"admin@dev: ~"); });
             aRun.watchLines();
         }},
        {"KeeperRuleRemoved", kTitle,
         [](WatchRun& aRun, WindowHandle aWindow, const auto& anExpectRenamed) {
             aRun.writeRules(kProdRule);
             aRun.desktop.at(1s, [&] { anExpectRenamed(std::u16string(u"[PROD] ") + kTitle); });
             aRun.desktop.at(2s, [&aRun] { aRun.saveRules("[Other]\nexe=none\nsettitle=Other\n"); });
             aRun.desktop.at(4s, [&aRun, aWindow] { EXPECT_EQ(aRun.titleOf(aWindow), kTitle); });
             aRun.watchLines();
         }},
        {"KeeperSetsBackThenStops", u"admin@prod: /etc",
         [](WatchRun& aRun, WindowHandle aWindow, const auto& anExpectRenamed) {
             aRun.writeRules(kProdRule);
             aRun.desktop.at(1s, [&aRun, aWindow] { aRun.desktop.setTitleByApp(aWindow, u"admin@prod: /etc"); });
             // Set back over the application's new title: the icon name goes with it.
             aRun.desktop.at(2s, [&] { anExpectRenamed(u"[PROD] admin@prod: /etc"); });
             aRun.watchLines();
         }},
    };
}

TEST(IconNameGiveBack, EveryGiveBackLeavesTheIconNameAsTheWindowHadIt) {
    const std::vector<IconStart> starts = {
        {"HadNone", std::nullopt, true},
        {"HadItsTitle", std::u16string(kTitle), true},
        {"HadOneApart", u"ssh", false},
    };
    for (const GiveBackPath& path : giveBackPaths()) {
        for (const IconStart& start : starts) {
            SCOPED_TRACE(std::string(path.name) + " / " + start.name);
            WatchRun run;
            const WindowHandle other = run.desktop.add(u"gedit", u"notes", u"Gedit");
            const WindowHandle window = run.desktop.addWindow(
                {kTitle, u"XTerm", run.desktop.processOf(u"xterm"), {}, 0, true,
                 platform::WindowFacts::Cloaked::notApplicable, u"", u"", start.iconName});
            bool checked = false;
            path.play(run, window, [&](const std::u16string& aShownTitle) {
                checked = true;
                EXPECT_EQ(run.titleOf(window), aShownTitle);
                EXPECT_EQ(iconNameOf(run, window), start.followsTitle ? std::optional(aShownTitle) : start.iconName);
            });
            EXPECT_TRUE(checked);
            EXPECT_EQ(run.titleOf(window), path.appTitleAtTheEnd);
            const std::optional<std::u16string> expected =
                !start.followsTitle ? start.iconName
                : start.iconName    ? std::optional(path.appTitleAtTheEnd)
                                    : std::nullopt;
            EXPECT_EQ(iconNameOf(run, window), expected);
            EXPECT_EQ(run.desktop.window(window).record, std::nullopt);
            EXPECT_EQ(iconNameOf(run, other), std::nullopt);
        }
    }
}

// Played as Windows, where a title is all there is, nothing of icon names
// goes on the record, and the title still comes back.
TEST(IconNameGiveBack, WindowsHaveNoIconNamesOnTheirRecords) {
    WatchRun run;
    run.desktop.playWindows(true);
    const WindowHandle window = run.desktop.add(u"xterm", kTitle, u"XTerm");
    run.writeRules(kProdRule);
    ASSERT_EQ(runPlain(run), 0);
    ASSERT_TRUE(run.desktop.window(window).record);
    EXPECT_EQ(run.desktop.window(window).record->iconNames, std::nullopt);
    EXPECT_EQ(iconNameOf(run, window), std::nullopt);
    ASSERT_EQ(runPlain(run, {u"/RESTORE"}), 0);
    EXPECT_EQ(run.titleOf(window), kTitle);
}

// A window let go whose application has set its own title already: where
// windows have icon names it gets only those back; as Windows, where they
// have none, nothing is written to it at all.
TEST(IconNameGiveBack, ALetGoWritesNoTitleOverTheApplicationsOwn) {
    for (const bool asWindows : {false, true}) {
        SCOPED_TRACE(asWindows ? "as Windows" : "with icon names");
        WatchRun run;
        run.desktop.playWindows(asWindows);
        const WindowHandle window = run.desktop.add(u"xterm", kTitle, u"XTerm");
        run.writeRules(kProdRule);
        run.desktop.at(1s, [&] { run.desktop.setTitleByApp(window, u"admin@dev: ~"); });
        run.watchLines();
        EXPECT_EQ(run.titleOf(window), u"admin@dev: ~");
        EXPECT_EQ(run.desktop.window(window).titleChanges, 1);  // the rename alone
        EXPECT_EQ(iconNameOf(run, window), std::nullopt);
    }
}

}  // namespace
}  // namespace quelvane::icon_name_give_back_test
