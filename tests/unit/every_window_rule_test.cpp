// Rules with windows=all: every matching window that is neither a child nor a
// tool window, twins included, in catalogue order (twins by process id, then
// handle), one outcome line each, numbered by %n% among those renamed.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ini_file.h"
#include "platform/memory/memory_desktop.h"
#include "platform/text_encoding.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/temp_directory.h"
#include "tool/rules/rule_processing.h"

namespace quelvane::every_window_rule_test {
namespace {

using platform::memory::MemoryDesktop;
using Lines = std::vector<std::u16string>;

const std::u16string kSuccess = u"-- Success";

// Five terminals of three processes of one executable, four of them alike,
// and what else shares their texts; added in this order, so their handles
// rise in it.
struct Terminals {
    enum : std::size_t { pid30, pid10, pid10Again, childOf20, pid20, toolOf20, otherExe, editor, count };

    Terminals() {
        desktop.addProcess(30, u"term.exe");
        desktop.addProcess(10, u"term.exe");
        desktop.addProcess(20, u"term.exe");
        desktop.addProcess(40, u"other.exe");
        const std::vector<platform::memory::WindowSpec> specs = {
            {u"Terminal", u"Term", 30, {}},
            {u"Terminal", u"Term", 10, {}},
            {u"Terminal", u"Term", 10, {}},
            {u"Terminal", u"Term", 20, platform::memory::kChildWindow},
            {u"Terminal", u"Term", 20, {}},
            {u"Terminal", u"Term", 20, platform::memory::kToolWindow},
            {u"Terminal", u"Other", 40, {}},
            {u"Editor", u"Term", 20, {}},
        };
        for (const auto& spec : specs) handles.push_back(desktop.addWindow(spec));
    }

    std::vector<std::u16string> titles() const {
        std::vector<std::u16string> titles;
        for (const platform::WindowHandle handle : handles) titles.push_back(desktop.window(handle).spec.title);
        return titles;
    }

    MemoryDesktop desktop;
    std::vector<platform::WindowHandle> handles;
};

TEST(EveryWindowRule, RenamesEveryMatchInOrderNumberingThoseItRenames) {
    struct Case {
        const char* what;
        std::string rules;
        std::function<void(Terminals&)> afterCatalogue;  // what happens before the rules run
        Lines lines;
        std::vector<std::u16string> titles;  // by window, in Terminals' order
    };
    const std::u16string t = u"Terminal";
    const Case cases[] = {
        {"the other executable's window by key first, then the twins by process id, then handle",
         "[Terminals]\r\ntitle=Terminal\r\nwindows=all\r\nsettitle=T%n% %pid%\r\n",
         nullptr,
         {u"Processing Terminals", kSuccess, kSuccess, kSuccess, kSuccess, kSuccess},
         {u"T5 30", u"T2 10", u"T3 10", t, u"T4 20", t, u"T1 40", u"Editor"}},
        {"a window that refuses, is gone or hangs keeps its title and takes no number; the run goes on",
         "[Terminals]\r\ntitle=Terminal\r\nwindows=all\r\nsettitle=T%N%\r\n",
         [](Terminals& aDesktop) {
             aDesktop.desktop.refuseTitleChanges(aDesktop.handles[Terminals::pid10], 5);
             aDesktop.desktop.destroyWindow(aDesktop.handles[Terminals::pid20]);
             aDesktop.desktop.hangWindow(aDesktop.handles[Terminals::pid30]);
         },
         {u"Processing Terminals", kSuccess, u"** Failed to set title - Last Error 0x00000005", kSuccess,
          u"** Failed to set title - Last Error 0x00000578", u"** Failed to set title - Last Error 0x000005B4"},
         {t, t, u"T2", t, t, t, u"T1", u"Editor"}},
        {"no window matches",
         "[Absent]\r\ntitle=Absent\r\nwindows=all\r\nsettitle=never\r\n",
         nullptr,
         {u"Processing Absent", u"** Could not find window for this section"},
         {t, t, t, t, t, t, t, u"Editor"}},
        {"windows=first, as no windows key, takes the first catalogued window alone, as number 1",
         "[First]\r\ntitle=Terminal\r\nwindows=First\r\nsettitle=F%n%\r\n"
         "[Twins]\r\nexe=term.exe\r\ntitle=Terminal\r\nsettitle=never\r\n",
         nullptr,
         {u"Processing First", kSuccess, u"Processing Twins", u"** Could not find window for this section"},
         {t, t, t, t, t, t, u"F1", u"Editor"}},
        {"from the defaults in any letter case; an unknown mode skips its rule",
         "[_default]\r\nwindows=ALL\r\n"
         "[Term class]\r\nclass=Term\r\nsettitle=%title% %n%\r\n"
         "[Unknown]\r\nwindows=some\r\nclass=Term\r\nsettitle=never\r\n",
         nullptr,
         {u"Processing Term class", kSuccess, kSuccess, kSuccess, kSuccess, kSuccess, u"Processing Unknown",
          u"** Unknown windows mode 'some' for section"},
         {u"Terminal 5", u"Terminal 2", u"Terminal 3", t, u"Terminal 4", t, t, u"Editor 1"}},
        {"each rule numbers its own windows from 1, on the catalogue of the run",
         "[All]\r\ntitle=Terminal\r\nwindows=all\r\nsettitle=A%n%\r\n"
         "[Other]\r\nexe=other.exe\r\ntitle=Terminal\r\nwindows=all\r\nsettitle=B%n%\r\n",
         nullptr,
         {u"Processing All", kSuccess, kSuccess, kSuccess, kSuccess, kSuccess, u"Processing Other", kSuccess},
         {u"A5", u"A2", u"A3", t, u"A4", t, u"B1", u"Editor"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Terminals terminals;
        unitWindowFinder::TWindowFinder finder(terminals.desktop);
        finder.loadWindowList();
        if (c.afterCatalogue) c.afterCatalogue(terminals);
        const testing::TempDirectory directory;
        const auto rules = platform::openIniFile(directory.write("quelvane.ini", c.rules));
        testing::RecordingLineWriter output;
        processRuleFile(*rules, finder, terminals.desktop, output);
        EXPECT_EQ(output.lines(), c.lines);
        EXPECT_EQ(terminals.titles(), c.titles);
    }
}

TEST(EveryWindowRule, TheOutcomeNamesEachRenamedWindowAndItsNumber) {
    Terminals terminals;
    unitWindowFinder::TWindowFinder finder(terminals.desktop);
    finder.loadWindowList();
    terminals.desktop.refuseTitleChanges(terminals.handles[Terminals::otherExe], 5);
    const testing::TempDirectory directory;
    const auto rules = platform::openIniFile(directory.write(
        "quelvane.ini",
        "[All]\r\ntitle=Terminal\r\nwindows=all\r\nsettitle=%n%\r\n"
        "[None renamed]\r\nexe=other.exe\r\nwindows=all\r\nsettitle=x\r\n"));
    testing::RecordingLineWriter output;
    const std::vector<RuleOutcome> outcomes = processRuleFile(*rules, finder, terminals.desktop, output);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].rule.windows, Rule::Windows::all);
    std::vector<std::pair<platform::WindowHandle, std::uint32_t>> renamed;
    for (const RenamedWindow& each : outcomes[0].renamed) renamed.emplace_back(each.handle, each.number);
    const std::vector<std::pair<platform::WindowHandle, std::uint32_t>> expected = {
        {terminals.handles[Terminals::pid10], 1},
        {terminals.handles[Terminals::pid10Again], 2},
        {terminals.handles[Terminals::pid20], 3},
        {terminals.handles[Terminals::pid30], 4},
    };
    EXPECT_EQ(renamed, expected) << "the one that refused takes no number";
    EXPECT_EQ(outcomes[0].refused, std::vector{terminals.handles[Terminals::otherExe]});
    EXPECT_EQ(terminals.desktop.window(terminals.handles[Terminals::pid10]).spec.title, u"1");
    EXPECT_TRUE(outcomes[1].renamed.empty());
}

}  // namespace
}  // namespace quelvane::every_window_rule_test
