// Rules that see how a window was started (cmdline, %cmdline%) and rules of
// regular expressions (match=regex, named groups as placeholders), applied to
// the in-memory desktop by a plain run. The same table runs in the Windows
// build under Wine, against its own build of the same RE2 release.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_desktop.h"
#include "tests/support/watch_mode_fixture.h"
#include "tool/program/program.h"
#include "tool/rules/rule_file.h"
#include "tool/rules/rule_processing.h"
#include "window_catalogue/live_catalogue.h"
#include "window_catalogue/window_finder.h"

namespace quelvane::regex_and_cmdline_rule_test {
namespace {

using testing::RecordingLineWriter;
using testing::TempDirectory;
using testing::TestDesktop;
using Lines = std::vector<std::u16string>;

struct Case {
    const char* name;
    std::string keys;             // of section [S], after match=regex unless they set match themselves
    std::u16string outcome;       // the line after "Processing S"
    std::string window{};         // which window is renamed on success
    std::u16string title{};       // and its new title
};

class RegexAndCmdlineRules : public ::testing::Test {
protected:
    RegexAndCmdlineRules() {
        word = desktop.add(u"WINWORD.EXE", u"report-v12.docx - Word", u"OpusApp");
        prod = desktop.addWindow({u"ssh", u"xterm", 200, {}});
        staging = desktop.addWindow({u"ssh", u"xterm", 201, {}});
        desktop.addProcess(200, u"xterm");
        desktop.addProcess(201, u"xterm");
        desktop.setCommandLine(200, {u"xterm -T ssh -e ssh prod", u""});
        desktop.setCommandLine(201, {u"xterm -T ssh -e ssh staging", u""});
        rdp = desktop.addWindow({u"prod-db - Remote Desktop Connection", u"TscShellContainerClass", 300, {}});
        desktop.addProcess(300, u"mstsc.exe");
        desktop.setCommandLine(300, {u"mstsc.exe /v:prod-db /f", u""});
        locked = desktop.addWindow({u"Admin console", u"Console", 400, {}});
        desktop.addProcess(400, u"admin.exe");
        desktop.setCommandLine(400, {u"", u"access denied"});
    }

    // The lines after the banner and "Finding windows...".
    Lines run(std::string_view aRules) {
        directory.write("quelvane.ini", aRules);
        RecordingLineWriter output;
        EXPECT_EQ(runProgram({}, directory.path() / "quelvane", desktop, output), 0);
        return Lines(output.lines().begin() + 2, output.lines().end());
    }

    std::u16string titleOf(platform::WindowHandle aHandle) const { return desktop.window(aHandle).spec.title; }

    TempDirectory directory;
    TestDesktop desktop;
    platform::WindowHandle word = 0, prod = 0, staging = 0, rdp = 0, locked = 0;
};

class RuleCase : public RegexAndCmdlineRules, public ::testing::WithParamInterface<Case> {};

TEST_P(RuleCase, RenamesWhatItShould) {
    const Case& aCase = GetParam();
    const std::string keys = aCase.keys.starts_with("match=") ? aCase.keys : "match=regex\n" + aCase.keys;
    EXPECT_EQ(run("[S]\n" + keys + "\n"), (Lines{u"Processing S", aCase.outcome}));
    const std::map<std::string, platform::WindowHandle> windows{
        {"word", word}, {"prod", prod}, {"staging", staging}, {"rdp", rdp}, {"locked", locked}};
    for (const auto& [name, handle] : windows) {
        if (name == aCase.window) {
            EXPECT_EQ(titleOf(handle), aCase.title) << name;
        } else {
            EXPECT_EQ(desktop.window(handle).titleChanges, 0) << name << " is left alone";
        }
    }
}

const Case kCases[]{
        // Searched for anywhere; ^ and $ anchor; letter case ignored unless turned off.
        {"search", "title=Word\nsettitle=W", u"-- Success", "word", u"W"},
        {"anchored start", "title=^Word\nsettitle=W", u"** Could not find window for this section"},
        {"anchored end", "title=- Word$\nsettitle=W", u"-- Success", "word", u"W"},
        {"case ignored", "title=REPORT\nsettitle=W", u"-- Success", "word", u"W"},
        {"case kept", "title=(?-i)REPORT\nsettitle=W", u"** Could not find window for this section"},
        {"exe", "exe=^winword\\.exe$\nsettitle=W", u"-- Success", "word", u"W"},
        // Named groups become placeholders, in any letter case.
        {"group", "title=^(?P<doc>.+?) - Word$\nsettitle=%doc% [%DOC%]", u"-- Success", "word",
         u"report-v12.docx [report-v12.docx]"},
        {"group in no match", "title=(?P<draft>DRAFT )?(?P<doc>\\S+) - Word\nsettitle=<%draft%>%doc%", u"-- Success",
         "word", u"<>report-v12.docx"},
        {"cmdline group", "cmdline=/v:(?P<server>\\S+)\nsettitle=RDP %server%", u"-- Success", "rdp", u"RDP prod-db"},
        {"groups of two criteria", "title=^(?P<what>\\S+)\ncmdline=/v:(?P<server>[^ -]+)\nsettitle=%what%@%server%",
         u"-- Success", "rdp", u"prod-db@prod"},
        {"cmdline tells twins apart", "cmdline=ssh staging$\nwindows=all\nsettitle=STAGING", u"-- Success", "staging",
         u"STAGING"},
        {"unknown placeholder kept", "cmdline=prod$\nwindows=all\nsettitle=%hots% 100%", u"-- Success", "prod", u"%hots% 100%"},
        // What cannot be used: one line, the engine's own reason or the clash.
        {"bad pattern", "title=(unclosed\nsettitle=W",
         u"** Invalid regular expression in 'title' for section - missing ): (unclosed"},
        {"built-in name", "title=(?P<Title>.+)\nsettitle=W",
         u"** Invalid regular expression in 'title' for section - group name 'Title' is a built-in placeholder"},
        {"name in two criteria", "exe=(?P<x>word)\ntitle=(?P<X>.+)\nsettitle=W",
         u"** Invalid regular expression in 'title' for section - group name 'X' is already used in 'exe'"},
        {"unknown match mode first", "match=regexp\ntitle=(unclosed\nsettitle=W",
         u"** Unknown match mode 'regexp' for section"},
        {"no new title after the pattern", "title=(unclosed",
         u"** Invalid regular expression in 'title' for section - missing ): (unclosed"},
        // Twins are not in the catalogue: a rule of the first window takes one
        // only where its criteria tell it apart from the others.
        {"cmdline picks out one twin", "cmdline=ssh staging$\nsettitle=STAGING", u"-- Success", "staging", u"STAGING"},
        {"cmdline of both twins", "cmdline=ssh (prod|staging)$\nsettitle=SSH", u"** Could not find window for this section"},
        {"title alone never tells twins apart", "title=^ssh$\nsettitle=SSH", u"** Could not find window for this section"},
        // cmdline under the other modes, and %cmdline%.
        {"exact cmdline", "match=exact\ncmdline=XTERM -T SSH -E SSH PROD\nwindows=all\nsettitle=[%cmdline%]", u"-- Success",
         "prod", u"[xterm -T ssh -e ssh prod]"},
        {"exact is whole", "match=exact\ncmdline=ssh prod\nwindows=all\nsettitle=P", u"** Could not find window for this section"},
        {"wildcard cmdline", "match=wildcard\ncmdline=* staging\nwindows=all\nsettitle=%cmdline%", u"-- Success", "staging",
         u"xterm -T ssh -e ssh staging"},
        // A command line that cannot be read is empty: it is not matched.
        {"unreadable", "exe=admin\ncmdline=.\nsettitle=A", u"** Could not find window for this section"},
};

INSTANTIATE_TEST_SUITE_P(Table, RuleCase, ::testing::ValuesIn(kCases), [](const auto& anInfo) {
    std::string name;
    for (const char c : std::string_view(anInfo.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});


TEST_F(RegexAndCmdlineRules, DefaultsGiveTheModeAndTheCommandLine) {
    EXPECT_EQ(run("[_default]\nmatch=regex\ncmdline=ssh (?P<host>\\w+)$\n"
                  "[Terminals]\nwindows=all\nsettitle=%host% (%n%)\n"),
              (Lines{u"Processing Terminals", u"-- Success", u"-- Success"}));
    EXPECT_EQ(titleOf(prod), u"prod (1)");
    EXPECT_EQ(titleOf(staging), u"staging (2)");
}

// Command lines are read only for what needs them, and once per process.
class CommandLineReads : public ::testing::Test {
protected:
    // 1,000 windows of 100 processes, ten each, told apart by title.
    CommandLineReads() {
        for (platform::ProcessId process = 1; process <= 100; ++process) {
            desktop.addProcess(process, u"worker");
            desktop.setCommandLine(process, {u"worker --id " + platform::fromUtf8(std::to_string(process)), u""});
            for (platform::ProcessId window = 0; window < 10; ++window) {
                desktop.addWindow({u"Job " + platform::fromUtf8(std::to_string(process * 10 + window)), u"W", process, {}});
            }
        }
    }

    void run(std::string_view aRules) {
        directory.write("quelvane.ini", aRules);
        RecordingLineWriter output;
        EXPECT_EQ(runProgram({}, directory.path() / "quelvane", desktop, output), 0);
    }

    int reads() const {
        int total = 0;
        for (platform::ProcessId process = 1; process <= 100; ++process) {
            const int once = desktop.commandLineReads(process);
            EXPECT_LE(once, 1) << "process " << process;
            total += once;
        }
        return total;
    }

    TempDirectory directory;
    TestDesktop desktop;
};

TEST_F(CommandLineReads, ARuleOnTheCommandLineReadsEachProcessOnce) {
    run("[Last]\nmatch=wildcard\ncmdline=* --id 100\nwindows=all\nsettitle=%cmdline% %n%\n");
    EXPECT_EQ(reads(), 100);
    EXPECT_EQ(desktop.window(desktop.windows().back().handle).spec.title, u"worker --id 100 10");
}

TEST_F(CommandLineReads, OnlyForWindowsTheOtherCriteriaMatch) {
    run("[One]\nmatch=regex\ntitle=^Job 55\\d$\ncmdline=.\nsettitle=%cmdline%\n");
    EXPECT_EQ(reads(), 1);
}

TEST_F(CommandLineReads, RulesThatDoNotNameItReadNone) {
    run("[Plain]\ntitle=Job 10\nsettitle=%title% (%pid%)\n[Every]\nmatch=regex\ntitle=^Job\nwindows=all\n"
        "settitle=%n%\n");
    EXPECT_EQ(reads(), 0);
}

// Regular expressions search UTF-8: each process's command line is converted
// once per run, however many rules and windows search it, and in the
// keeper once per process for as long as the process lives.
class CommandLineConversions : public CommandLineReads {
protected:
    static constexpr const char* kTwoRules =
        "[_default]\nmatch=regex\nwindows=all\n[Tens]\ncmdline=--id \\d0$\nsettitle=tens\n"
        "[Named]\ncmdline=--id (?P<id>7\\d)$\nsettitle=%id%\n";

    // A plain run of kTwoRules; what its catalogue converted.
    std::size_t runConversions(std::vector<RuleOutcome>& someOutcomes) {
        unitWindowFinder::TWindowFinder finder(desktop);
        finder.loadWindowList();
        const RuleFile opened = openRuleFile(directory.write("quelvane.ini", kTwoRules));
        RecordingLineWriter output;
        someOutcomes = processRuleFile(*opened.rules, finder, desktop, output);
        return finder.commandLines().utf8Conversions();
    }
};

TEST_F(CommandLineConversions, OncePerProcessPerRunWhateverTheRulesAndWindows) {
    std::vector<RuleOutcome> outcomes;
    EXPECT_EQ(runConversions(outcomes), 100u) << "100 processes of ten windows, two rules";
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].renamed.size(), 90u) << "ids 10, 20, ... 90: nine processes of ten windows";
    EXPECT_EQ(outcomes[1].renamed.size(), 100u);
    EXPECT_EQ(desktop.window(desktop.windows()[700].handle).spec.title, u"71") << "the named group, from the UTF-8 text";
    EXPECT_EQ(runConversions(outcomes), 100u) << "a new run converts again, once";
}

TEST_F(CommandLineConversions, TheKeeperConvertsOncePerProcessWhileItLives) {
    unitWindowFinder::TWindowFinder finder(desktop);
    finder.loadWindowList();
    unitWindowFinder::TLiveCatalogue live(desktop);
    live.reset(finder.visitedWindows());
    unitWindowFinder::TWindowCriteria criteria;
    criteria.mode = unitWindowFinder::TMatchMode::regex;
    criteria.commandLine = u"--id 42$";
    ASSERT_FALSE(criteria.compile().has_value());
    const unitWindowFinder::TCriteriaMatcher matcher(criteria);
    const auto matchesOf = [&] {
        std::size_t matched = 0;
        for (const platform::WindowHandle handle : live.eligible()) matched += matcher.matches(live.textsOf(*live.find(handle)));
        return matched;
    };
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(matchesOf(), 10u) << pass;
        for (const auto& window : desktop.windows()) {
            desktop.setTitleByApp(window.handle, window.spec.title + u"+");
            live.refresh(window.handle);
        }
    }
    EXPECT_EQ(live.commandLines().utf8Conversions(), 100u) << "three passes over every window";
    // The id of process 42 taken by a new process: its command line is read and converted again.
    desktop.removeProcess(42);
    desktop.addProcess(42, u"worker");
    desktop.setCommandLine(42, {u"worker --id 4200", u""});
    EXPECT_EQ(matchesOf(), 0u);
    EXPECT_EQ(live.commandLines().utf8Conversions(), 101u);
}

// The keeper: a rule on the command line holds its window whatever its title
// becomes; a regular-expression title follows the match; a process id that a
// new process took is read again.
struct RegexAndCmdlineWatch : ::testing::Test, testing::WatchRun {};

using namespace std::chrono_literals;

TEST_F(RegexAndCmdlineWatch, ACommandLineRuleHoldsItsWindowAndTakesALaterOne) {
    desktop.addProcess(200, u"xterm");
    desktop.setCommandLine(200, {u"xterm -e ssh prod", u""});
    const platform::WindowHandle prod = desktop.addWindow({u"ssh", u"xterm", 200, {}});
    writeRules("[Servers]\nmatch=regex\ncmdline=ssh (?P<host>\\S+)$\nwindows=all\nsettitle=[%host%] %title%\n");
    platform::WindowHandle later = 0;
    desktop.at(1s, [&] { desktop.setTitleByApp(prod, u"vim"); });
    desktop.at(2s, [&] {
        desktop.addProcess(201, u"xterm");
        desktop.setCommandLine(201, {u"xterm -e ssh dev", u""});
        later = desktop.addWindow({u"ssh", u"xterm", 201, {}});
    });
    expectTitleAt(1500ms, prod, u"[prod] vim");
    watch();
    EXPECT_EQ(keptTitleOf(prod), u"[prod] vim");
    EXPECT_EQ(keptTitleOf(later), u"[dev] ssh");
    EXPECT_EQ(desktop.commandLineReads(200), 1) << "once per process while it lives";
}

TEST_F(RegexAndCmdlineWatch, ARegexTitleFollowsTheMatch) {
    const platform::WindowHandle word = desktop.add(u"WINWORD.EXE", u"a.docx - Word", u"OpusApp");
    writeRules("[Doc]\nmatch=regex\ntitle=^(?P<doc>.+?) - Word$\nsettitle=DOC %doc%\n");
    desktop.at(1s, [&] { desktop.setTitleByApp(word, u"b.docx - Word"); });
    desktop.at(2s, [&] { desktop.setTitleByApp(word, u"Word"); });
    expectTitleAt(1500ms, word, u"DOC b.docx");
    watch();
    EXPECT_EQ(keptTitleOf(word), u"Word") << "no longer matched: the application's own title is left";
}

TEST_F(RegexAndCmdlineWatch, AProcessIdTakenByANewProcessIsReadAgain) {
    desktop.addProcess(300, u"putty.exe");
    desktop.setCommandLine(300, {u"putty.exe -load staging", u""});
    const platform::WindowHandle first = desktop.addWindow({u"PuTTY", u"PuTTY", 300, {}});
    writeRules("[Session]\nmatch=regex\ncmdline=-load (?P<s>\\S+)\nwindows=all\nsettitle=%s%\n");
    platform::WindowHandle second = 0;
    desktop.at(1s, [&] {
        desktop.destroyWindow(first);
        desktop.removeProcess(300);
        desktop.addProcess(300, u"putty.exe");  // the id again, for a new process
        desktop.setCommandLine(300, {u"putty.exe -load prod", u""});
        second = desktop.addWindow({u"PuTTY", u"PuTTY", 300, {}});
    });
    watch();
    EXPECT_EQ(keptTitleOf(first), u"staging");
    EXPECT_EQ(keptTitleOf(second), u"prod");
}

}  // namespace
}  // namespace quelvane::regex_and_cmdline_rule_test
