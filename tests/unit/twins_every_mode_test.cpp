// Twins (windows alike in executable, title and class) under every mode: one
// rule takes the same windows in a plain run, in /CHECK and in the keeper,
// whether the twins were open at the start or opened later. A rule of the
// first window takes a twin only where its criteria tell it apart.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/watch_mode_fixture.h"

namespace quelvane::twins_every_mode_test {
namespace {

using namespace std::chrono_literals;
using platform::WindowHandle;
using testing::Lines;

struct Case {
    const char* name;
    std::string keys;              // of section [T]
    std::set<std::string> taken;   // which of the terminals "a", "b", "c" get the title "T"
};

const Case kCases[]{
    {"a command line that picks out one twin", "match=wildcard\ncmdline=* -name b\nsettitle=T", {"b"}},
    {"a command line of two twins", "match=regex\ncmdline=-name (a|b)$\nsettitle=T", {}},
    {"a command line of every twin", "match=wildcard\ncmdline=xterm *\nsettitle=T", {}},
    {"the title alone", "title=Terminal\nsettitle=T", {}},
    {"exact, one twin", "cmdline=xterm -name c\nsettitle=T", {"c"}},
    {"regex, one twin", "match=regex\nexe=^xterm$\ncmdline=-name a$\nsettitle=T", {"a"}},
    {"every window of two", "match=regex\ncmdline=-name (a|b)$\nwindows=all\nsettitle=T", {"a", "b"}},
    {"hidden=skip, one twin", "match=wildcard\ncmdline=* -name a\nhidden=skip\nsettitle=T", {"a"}},
};

class Terminals : public testing::WatchRun {
protected:
    // Three xterms alike but for their command lines, one process each.
    void openTerminals() {
        platform::ProcessId process = 500;
        for (const std::string name : {"a", "b", "c"}) {
            terminals[name] = desktop.addWindow({u"Terminal", u"XTerm", process, {}});
            desktop.addProcess(process, u"xterm");
            desktop.setCommandLine(process, {u"xterm -name " + platform::fromUtf8(name), u""});
            ++process;
        }
    }

    std::set<std::string> retitled(bool aKept) const {
        std::set<std::string> names;
        for (const auto& [name, handle] : terminals) {
            if ((aKept ? keptTitleOf(handle) : titleOf(handle)) == u"T") names.insert(name);
        }
        return names;
    }

    int run(const std::vector<std::u16string>& someArguments, Lines* someLines = nullptr) {
        testing::RecordingLineWriter out;
        const int status = runProgram(someArguments, (directory.path() / "quelvane").u16string(), desktop, out);
        if (someLines != nullptr) *someLines = out.lines();
        return status;
    }

    std::map<std::string, WindowHandle> terminals;
};

class TwinsInEveryMode : public Terminals, public ::testing::TestWithParam<Case> {};
class TwinsTest : public Terminals, public ::testing::Test {};

// /LIST leaves twins out as ever, and says beside the list how many.
TEST_F(TwinsTest, ListSaysBesideTheListHowManyWindowsAlikeItLeftOut) {
    openTerminals();
    desktop.add(u"xterm", u"Unlike", u"XTerm");
    testing::RecordingLineWriter out;
    testing::RecordingLineWriter notes;
    EXPECT_EQ(runProgram({u"/LIST"}, directory.path() / "quelvane", desktop, out, &notes), 0);
    EXPECT_EQ(Lines(out.lines().begin() + 2, out.lines().end()),
              (Lines{u"Window List (Entries => [EXE] - TITLE - {CLASS})", u"[xterm] - Unlike - {XTerm}"}));
    EXPECT_EQ(notes.lines(),
              Lines{u"-- 3 windows alike (the same executable, title and class) are left out; quelvane /JSON lists them"});

    // Without twins there is nothing to say.
    for (const auto& [name, handle] : terminals) desktop.destroyWindow(handle);
    testing::RecordingLineWriter quiet;
    EXPECT_EQ(runProgram({u"/LIST"}, directory.path() / "quelvane", desktop, out, &quiet), 0);
    EXPECT_EQ(quiet.lines(), Lines{});
}

// A reload asked for with the rule file unchanged changes no title and
// writes none: a held window stays held though a twin of its application's
// title has opened since, and the right titles are not written again.
TEST_F(TwinsTest, AReloadOfAnUnchangedRuleFileKeepsEveryHoldAndWritesNoTitle) {
    const WindowHandle held = desktop.add(u"app.exe", u"Doc", u"Frame");
    const WindowHandle numbered = desktop.add(u"term.exe", u"Shell", u"Term");
    writeRules("[Doc]\nexe=app.exe\nsettitle=Mine\n[Shells]\nexe=term.exe\nwindows=all\nsettitle=Shell %n%\n");
    WindowHandle twin = 0;
    desktop.at(1s, [&] { twin = desktop.add(u"app.exe", u"Doc", u"Frame"); });
    desktop.at(2s, [&] { desktop.requestReload(); });
    desktop.at(3s, [&] {
        EXPECT_EQ(titleOf(held), u"Mine");
        EXPECT_EQ(titleOf(numbered), u"Shell 1");
        EXPECT_EQ(desktop.window(held).titleChanges, 1) << "the right title is not written again";
        EXPECT_EQ(desktop.window(numbered).titleChanges, 1);
        EXPECT_EQ(titleOf(twin), u"Doc") << "the rule holds its window already";
    });
    EXPECT_EQ(watch(), (Lines{u"Processing Doc", std::u16string(testing::kSuccess), u"Processing Shells",
                              std::u16string(testing::kSuccess), u"-- Reading the rule file again, as asked",
                              u"Processing Doc", std::u16string(testing::kSuccess), u"Processing Shells",
                              std::u16string(testing::kSuccess)}));
}

// What /CHECK says of a twin tells it from the others: its process and command line.
TEST_F(TwinsTest, CheckSaysWhichTwinItWouldRename) {
    writeRules("[T]\nmatch=regex\ncmdline=-name (a|c)$\nwindows=all\nsettitle=T\n");
    openTerminals();
    desktop.add(u"xterm", u"Unlike", u"XTerm");
    Lines check;
    EXPECT_EQ(run({u"/CHECK"}, &check), 0);
    const Lines expected{u"Processing T", u"-- Would rename [xterm] - Terminal - {XTerm} (process 500: xterm -name a) to 'T'",
                         u"-- Would rename [xterm] - Terminal - {XTerm} (process 502: xterm -name c) to 'T'"};
    ASSERT_GE(check.size(), 3u + expected.size());
    EXPECT_EQ(Lines(check.begin() + 3, check.begin() + 3 + static_cast<std::ptrdiff_t>(expected.size())), expected);

    // A window of the catalogue is told apart by its texts alone.
    writeRules("[U]\ntitle=Unlike\nsettitle=U\n");
    EXPECT_EQ(run({u"/CHECK"}, &check), 0);
    ASSERT_GE(check.size(), 5u);
    EXPECT_EQ(check[4], u"-- Would rename [xterm] - Unlike - {XTerm} to 'U'");
}

TEST_P(TwinsInEveryMode, ARunACheckAndTheKeeperTakeTheSameWindows) {
    const Case& c = GetParam();
    writeRules("[T]\n" + c.keys + "\n");
    openTerminals();

    Lines check;
    EXPECT_EQ(run({u"/CHECK"}, &check), 0);
    std::size_t wouldRename = 0;
    for (const std::u16string& line : check) if (line.starts_with(u"-- Would rename ")) ++wouldRename;
    EXPECT_EQ(wouldRename, c.taken.size()) << "/CHECK";
    EXPECT_EQ(retitled(false), std::set<std::string>{}) << "/CHECK renames nothing";

    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(retitled(false), c.taken) << "a plain run";
}

TEST_P(TwinsInEveryMode, TheKeeperTakesTheSameWindowsAtItsStart) {
    const Case& c = GetParam();
    writeRules("[T]\n" + c.keys + "\n");
    openTerminals();
    watch();
    EXPECT_EQ(retitled(true), c.taken) << "open at the start";
}

TEST_P(TwinsInEveryMode, TheKeeperTakesTheSameWindowsWhenTheyOpenLater) {
    const Case& c = GetParam();
    writeRules("[T]\n" + c.keys + "\n");
    desktop.at(1s, [this] { openTerminals(); });
    watch();
    EXPECT_EQ(retitled(true), c.taken) << "opened while the keeper runs";
}

INSTANTIATE_TEST_SUITE_P(Table, TwinsInEveryMode, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& anInfo) {
                             std::string name = anInfo.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace quelvane::twins_every_mode_test
