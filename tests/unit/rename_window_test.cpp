// /RENAME on the in-memory desktop: the section chosen for the window (read
// back through the run's own reader and applied by a plain run, which must
// take that window and no other), the rule file rewritten with every other
// byte kept, a rename replacing an earlier one, a forget, a keeper running
// or not, and a rule file that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/file_system.h"
#include "platform/memory/scripted_title_prompt.h"
#include "platform/memory/scripted_window_picker.h"
#include "platform/rule_file_text.h"
#include "platform/text_encoding.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_desktop.h"
#include "tool/authoring/rename_window.h"
#include "tool/rules/rule_file.h"
#include "tool/rules/rule_processing.h"
#include "tool/title_memory/app_title_view.h"
#include "window_catalogue/window_finder.h"

namespace quelvane::rename_window_test {
namespace {

using platform::WindowHandle;
using testing::RecordingLineWriter;
using testing::TempDirectory;
using testing::TestDesktop;
using Lines = std::vector<std::u16string>;

// Carries nothing: a non-null pointer is all it takes to say that this run holds the claim.
class HeldClaim final : public platform::KeeperClaim {};

// No keeper runs: the claim is this run's. Or one runs: no claim, and what
// it is told goes to someTold.
KeeperLink keeperLink(bool aKeeperRuns, std::vector<platform::KeeperCommand>* someTold = nullptr) {
    KeeperLink link;
    link.claim = [aKeeperRuns]() -> std::unique_ptr<platform::KeeperClaim> {
        if (aKeeperRuns) return nullptr;
        return std::make_unique<HeldClaim>();
    };
    // The command is recorded before the answer is chosen, so a test sees it with or without a
    // keeper. The list is held by pointer and must outlive the link.
    link.tell = [aKeeperRuns, someTold](platform::KeeperCommand aCommand) {
        if (someTold != nullptr) someTold->push_back(aCommand);
        return aKeeperRuns ? platform::KeeperAnswer::done : platform::KeeperAnswer::noKeeper;
    };
    return link;
}

// Binary mode matters: the tests compare marks and line endings byte for byte, and a text stream
// may translate them. A file that cannot be opened gives an empty string.
std::string contentsOf(const std::filesystem::path& aFile) {
    std::ifstream file(aFile, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

struct RenameRun {
    // Neither 0 nor 1, the two statuses the tests expect, so a status that was never set cannot
    // pass for either.
    int status = -1;
    Lines lines;
};

// A title of nullopt leaves the question to aPrompt, while an empty title asks for the window's
// section to be forgotten. Each call has its own output, so the lines belong to this one run.
RenameRun rename(TestDesktop& aDesktop, WindowHandle aWindow, const std::optional<std::u16string>& aTitle,
                 const std::filesystem::path& aRuleFile, bool aKeeperRuns = false,
                 platform::TitlePrompt* aPrompt = nullptr, std::vector<platform::KeeperCommand>* someTold = nullptr) {
    RecordingLineWriter output;
    RenameRun run;
    run.status = runRename(aDesktop, aWindow, aTitle, aPrompt, aRuleFile, keeperLink(aKeeperRuns, someTold), output);
    run.lines = output.lines();
    return run;
}

// The windows a plain run of aRuleFile renames, and to what (the titles read after).
std::vector<WindowHandle> renamedByPlainRun(TestDesktop& aDesktop, const std::filesystem::path& aRuleFile) {
    // The finder and the rule processing share this view, so both see the same titles. It matters
    // for windows renamed earlier: a section with title=right must still find its window once the
    // desktop shows 'Second' there.
    AppTitleView view(aDesktop);
    unitWindowFinder::TWindowFinder finder(view);
    finder.loadWindowList();
    RecordingLineWriter output;
    const RuleFile file = openRuleFile(aRuleFile);
    // The expectation reports why the file did not open, and the return below keeps the null rules
    // from being dereferenced.
    EXPECT_NE(file.rules, nullptr) << platform::toUtf8(file.problem);
    if (!file.rules) return {};
    std::vector<WindowHandle> renamed;
    // Handles come out in the order of the outcomes, and within one outcome in the order of its
    // windows, so callers can compare the whole list, order included.
    for (const RuleOutcome& outcome : processRuleFile(*file.rules, finder, view, output)) {
        for (const RenamedWindow& window : outcome.renamed) renamed.push_back(window.handle);
    }
    return renamed;
}

// The section's lines in the file, from its header to the next blank line.
Lines sectionIn(const std::string& someBytes, std::u16string_view aHeader) {
    // Reads the bytes as UTF-8, so the callers use it on rule files with that content only, not on
    // the UTF-16 ones.
    std::u16string text = platform::fromUtf8(someBytes);
    // Without carriage returns, a header and a blank line compare equal whichever line ending the
    // file has.
    std::erase(text, u'\r');
    Lines lines;
    bool inside = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(u'\n', start);
        // The last line may have no line feed. Left at npos, end + 1 would wrap to 0 and the scan
        // would start over.
        if (end == std::u16string::npos) end = text.size();
        const std::u16string line = text.substr(start, end - start);
        // The order of these three checks makes the header part of the result, lets blank lines
        // before it pass, and leaves out the blank line that ends the section. A header that is
        // not in the file gives an empty list.
        if (line == aHeader) inside = true;
        if (inside && line.empty()) break;
        if (inside) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Compares whole lines: 'exe=xterm' is not found in 'exe=^xterm$', so a test also pins down which
// form of the criterion was written.
bool has(const Lines& someLines, std::u16string_view aLine) {
    return std::find(someLines.begin(), someLines.end(), aLine) != someLines.end();
}

class RenameWindow : public ::testing::Test {
protected:
    TestDesktop fDesktop;
    TempDirectory fDirectory;
    // Built from fDirectory, which therefore has to be declared first. Only the path is set here;
    // the file does not exist until a test or a rename writes it.
    std::filesystem::path fRuleFile = fDirectory.path() / "quelvane.ini";
};

TEST_F(RenameWindow, ALoneWindowIsNamedByExecutableAndClassAndKeepsItsNameWhenItsTitleChanges) {
    const WindowHandle shell = fDesktop.add(u"xterm", u"user@host: ~", u"XTerm");
    fDesktop.add(u"gedit", u"notes.txt", u"Gedit");
    const RenameRun run = rename(fDesktop, shell, u"Build shell", fRuleFile);
    ASSERT_EQ(run.status, 0);
    // No rule file existed before, so the rename creates it, and the first line says 'written to'
    // rather than 'replaced in'.
    EXPECT_EQ(run.lines, (Lines{u"-- Section [Build shell] written to " + platform::displayPath(fRuleFile),
                                u"Processing Build shell", u"-- Success",
                                u"-- No keeper is running: a keeper (quelvane /WATCH, or quelvanew.exe on Windows) keeps "
                                u"this title from now on"}));
    EXPECT_EQ(fDesktop.window(shell).spec.title, u"Build shell");
    const Lines section = sectionIn(contentsOf(fRuleFile), u"[Build shell]");
    EXPECT_TRUE(has(section, u"exe=xterm") && has(section, u"class=XTerm") && has(section, u"settitle=Build shell"))
        << contentsOf(fRuleFile);
    // Executable and class already single the window out, so a title or command line here would
    // only make the section easier to lose. The prefix test does not trip over 'settitle=', which
    // merely contains 'title='.
    EXPECT_FALSE(std::any_of(section.begin(), section.end(), [](const std::u16string& aLine) {
        return aLine.starts_with(u"title=") || aLine.starts_with(u"cmdline=");
    }));

    // The shell sets its own title: the section still takes it, and only it.
    fDesktop.setTitleByApp(shell, u"user@host: ~/src");
    // Comparing the full list proves both halves: the shell is taken under its new title, and the
    // gedit window is not.
    EXPECT_EQ(renamedByPlainRun(fDesktop, fRuleFile), (std::vector<WindowHandle>{shell}));
    EXPECT_EQ(fDesktop.window(shell).spec.title, u"Build shell");
}

struct TwinCase {
    const char* name;
    std::u16string firstCommandLine, secondCommandLine;
    std::u16string firstTitle, secondTitle;
    std::vector<std::u16string> expectedLines;  // in the second window's section
    std::vector<std::u16string> absentText;     // nowhere in the file
};

// Joins the desktop fixture with the table below, so that every kind of twin goes through the same
// body.
class RenameTwins : public RenameWindow, public ::testing::WithParamInterface<TwinCase> {};

TEST_P(RenameTwins, TheSectionTakesTheRenamedTwinAndNoOther) {
    const TwinCase& twins = GetParam();
    const platform::ProcessId first = 2000;
    const platform::ProcessId second = 2004;
    fDesktop.addProcess(first, u"xterm");
    fDesktop.addProcess(second, u"xterm");
    // The second field is the reason a command line could not be read; empty, it makes the line a
    // readable one.
    fDesktop.setCommandLine(first, {twins.firstCommandLine, u""});
    fDesktop.setCommandLine(second, {twins.secondCommandLine, u""});
    const WindowHandle one = fDesktop.addWindow({twins.firstTitle, u"XTerm", first, {}});
    const WindowHandle two = fDesktop.addWindow({twins.secondTitle, u"XTerm", second, {}});

    // Both windows have the same executable and class, so the section has to carry something more.
    // If it took both, the other twin would turn up in the plain run's list below.
    const RenameRun run = rename(fDesktop, two, u"Second", fRuleFile);
    // The first output line goes into the failure message, guarded because a failed run might have
    // written none.
    ASSERT_EQ(run.status, 0) << platform::toUtf8(run.lines.empty() ? u"" : run.lines.front());
    EXPECT_EQ(fDesktop.window(two).spec.title, u"Second");
    EXPECT_EQ(fDesktop.window(one).spec.title, twins.firstTitle);
    const std::string bytes = contentsOf(fRuleFile);
    const Lines section = sectionIn(bytes, u"[Second]");
    for (const std::u16string& expected : twins.expectedLines) {
        EXPECT_TRUE(has(section, expected)) << platform::toUtf8(expected) << "\n" << bytes;
    }
    // The table writes the key as a line feed and 'title=', because 'title=' alone would also be
    // found inside 'settitle='. The search covers the whole file, not just the section, so text
    // left in a comment would be caught too.
    for (const std::u16string& absent : twins.absentText) {
        EXPECT_EQ(bytes.find(platform::toUtf8(absent)), std::string::npos) << bytes;
    }
    // A plain run of the file takes that twin alone, also once the other has been renamed as well.
    EXPECT_EQ(renamedByPlainRun(fDesktop, fRuleFile), (std::vector<WindowHandle>{two}));
    // The first rename left the title 'Second' on the other twin. Adding a section for this one
    // must neither replace that section nor widen it.
    ASSERT_EQ(rename(fDesktop, one, u"First", fRuleFile).status, 0);
    // The list follows the file: [Second] was written first and [First] after it, so two comes
    // before one.
    EXPECT_EQ(renamedByPlainRun(fDesktop, fRuleFile), (std::vector<WindowHandle>{two, one}));
    EXPECT_EQ(fDesktop.window(one).spec.title, u"First");
    EXPECT_EQ(fDesktop.window(two).spec.title, u"Second");
}

// In the first case, (^| )two( |$) finds the last argument of 'xterm -pw hunter2 -T two' and
// nothing in the line that ends in 'one'. In the second, both lines hold the same arguments, so no
// single one can decide and the whole line is anchored, with \x{20} for each space. In the fourth,
// \x{A} stands for the line feed of the title, which the other twin's tab does not match.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenameTwins,
    ::testing::Values(
        // Only the argument that tells them apart is written: never the password beside it.
        TwinCase{"TellingArgument", u"xterm -pw hunter2 -T one", u"xterm -pw hunter2 -T two", u"~", u"~",
                 {u"exe=^xterm$", u"class=^XTerm$", u"cmdline=(^| )two( |$)", u"match=regex"},
                 {u"hunter2", u"\ntitle="}},
        TwinCase{"TellingOrderOfArguments", u"prog a b", u"prog b a", u"~", u"~",
                 {u"cmdline=^prog\\x{20}b\\x{20}a$", u"match=regex"}, {u"\ntitle="}},
        // Nothing but the title tells them apart: the title it is.
        TwinCase{"SameCommandLine", u"xterm", u"xterm", u"left", u"right",
                 {u"exe=xterm", u"class=XTerm", u"title=right", u"match=exact"}, {u"cmdline="}},
        // Characters a rule file cannot carry in a value are escaped exactly, never turned into a wildcard.
        TwinCase{"TitlesOnlyAControlCharacterApart", u"xterm", u"xterm", u"Build\tlog", u"Build\nlog",
                 {u"title=^Build\\x{A}log$", u"match=regex"}, {u"Build?log"}}),
    [](const ::testing::TestParamInfo<TwinCase>& anInfo) { return std::string(anInfo.param.name); });

// Follows one window through its whole cycle: a first section, a second one that takes its place,
// and a forget that restores both the file and the title.
TEST_F(RenameWindow, RenamingAgainReplacesTheEarlierSectionAndAnEmptyTitleForgetsIt) {
    const std::string before = "; my rules\n[Editor]\nexe=gedit\nsettitle=Notes\n";
    fDirectory.write("quelvane.ini", before);
    const WindowHandle shell = fDesktop.add(u"xterm", u"~", u"XTerm");
    ASSERT_EQ(rename(fDesktop, shell, u"Build", fRuleFile).status, 0);
    const RenameRun again = rename(fDesktop, shell, u"Deploy", fRuleFile);
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(again.lines.front(), u"-- Section [Deploy] replaced in " + platform::displayPath(fRuleFile));
    const std::string bytes = contentsOf(fRuleFile);
    // The user's own text has to stay a byte-exact prefix. Together with the next check, it shows
    // that the replacement touched just the section of the earlier rename.
    EXPECT_TRUE(bytes.starts_with(before)) << bytes;
    EXPECT_EQ(bytes.find("[Build]"), std::string::npos) << bytes;
    EXPECT_EQ(sectionIn(bytes, u"[Deploy]").back(), u"settitle=Deploy");
    EXPECT_EQ(fDesktop.window(shell).spec.title, u"Deploy");

    // The prompt shows the application's own title, not quelvane's; emptied, it forgets.
    platform::memory::ScriptedTitlePrompt prompt(u"");
    const RenameRun forget = rename(fDesktop, shell, std::nullopt, fRuleFile, false, &prompt);
    ASSERT_EQ(forget.status, 0);
    EXPECT_EQ(prompt.shownDefault(), u"~");
    EXPECT_EQ(forget.lines, (Lines{u"-- Section [Deploy] removed from " + platform::displayPath(fRuleFile),
                                   u"-- Given back: [xterm] 'Deploy' -> '~'"}));
    // The blank line put before the section goes with it; otherwise each rename and forget would
    // leave the file one line longer.
    EXPECT_EQ(contentsOf(fRuleFile), before);
    EXPECT_EQ(fDesktop.window(shell).spec.title, u"~");
}

TEST_F(RenameWindow, ATwinNothingTellsApartIsRenamedAloneAndTheOutputSaysNoRuleCanNameIt) {
    const std::string before = "[Editor]\nexe=gedit\nsettitle=Notes\n";
    fDirectory.write("quelvane.ini", before);
    const WindowHandle first = fDesktop.add(u"xterm", u"~", u"XTerm");
    const WindowHandle second = fDesktop.add(u"xterm", u"~", u"XTerm");
    const RenameRun run = rename(fDesktop, second, u"Only this one", fRuleFile);
    // The rename itself worked, so the status is 0 although the first line is a warning. There is
    // no 'Processing' line, as no section was written.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, (Lines{u"** Nothing tells this window from 1 other open window(s) of the same executable, class, "
                                u"command line and title: it is renamed now, but no rule can name it again once it "
                                u"closes, and no section is written",
                                u"-- Success"}));
    EXPECT_EQ(fDesktop.window(second).spec.title, u"Only this one");
    // Counts changes rather than comparing titles, so a rename that was undone again would show as
    // well.
    EXPECT_EQ(fDesktop.window(first).titleChanges, 0);
    EXPECT_EQ(contentsOf(fRuleFile), before);
    // Its record is there: a forget gives its own title back.
    EXPECT_EQ(rename(fDesktop, second, u"", fRuleFile).status, 0);
    EXPECT_EQ(fDesktop.window(second).spec.title, u"~");
}

// The keeper is told to read the file, and the window shows its title at
// once, with the record that tells the keeper the title is quelvane's.
TEST_F(RenameWindow, WithAKeeperRunningTheFileIsSavedTheKeeperToldAndTheWindowRenamedAtOnce) {
    const WindowHandle shell = fDesktop.add(u"xterm", u"~", u"XTerm");
    std::vector<platform::KeeperCommand> told;
    // The link gives this run no claim and only records what the keeper is told. No keeper acts on
    // the desktop, so the new title can only come from the run itself.
    const RenameRun run = rename(fDesktop, shell, u"Kept", fRuleFile, true, nullptr, &told);
    ASSERT_EQ(run.status, 0);
    // Just the last three lines are compared, those about the rename and the keeper; what was said
    // earlier about the file is checked in other tests.
    EXPECT_EQ(Lines(run.lines.end() - 3, run.lines.end()),
              (Lines{u"Processing Kept", u"-- Success",
                     u"-- The running keeper reads the saved rule file and holds the window"}));
    EXPECT_EQ(fDesktop.window(shell).spec.title, u"Kept");
    // One change means the run set the title once, without a second write after telling the
    // keeper.
    EXPECT_EQ(fDesktop.window(shell).titleChanges, 1);
    ASSERT_TRUE(fDesktop.titleRecord(shell).has_value());
    // The record keeps the title from before the rename. Without it, a later forget would have
    // nothing to give back.
    EXPECT_EQ(fDesktop.titleRecord(shell)->appTitle, u"~");
    // Told to read the file now: it is written whole, so there is no settling to wait for.
    EXPECT_EQ(told, (std::vector<platform::KeeperCommand>{platform::KeeperCommand::reload}));
    EXPECT_EQ(renamedByPlainRun(fDesktop, fRuleFile), (std::vector<WindowHandle>{shell}));
}

// Two ways to stop early, one before the file is touched and one while saving it. In both the
// window must keep its title.
TEST_F(RenameWindow, CancelledOrUnwritableRenamesNothing) {
    const WindowHandle shell = fDesktop.add(u"xterm", u"~", u"XTerm");
    platform::memory::ScriptedTitlePrompt cancelled(std::nullopt);
    const RenameRun cancel = rename(fDesktop, shell, std::nullopt, fRuleFile, false, &cancelled);
    EXPECT_EQ(cancel.status, 1);
    EXPECT_EQ(cancel.lines, (Lines{u"** Cancelled: nothing renamed"}));
    // A cancelled prompt must not leave even an empty rule file behind.
    EXPECT_FALSE(std::filesystem::exists(fRuleFile));

    // The rule file's directory is a file: it cannot be written.
    fDirectory.write("not-a-directory", "x");
    // The path runs through a regular file, so no directory can be made there, whatever rights the
    // test runs with.
    const std::filesystem::path blocked = fDirectory.path() / "not-a-directory" / "quelvane.ini";
    const RenameRun failed = rename(fDesktop, shell, u"Never", blocked);
    EXPECT_EQ(failed.status, 1);
    ASSERT_EQ(failed.lines.size(), 1u);
    // Only the start and the end of the line are compared: the reason between them comes from the
    // system and differs between platforms.
    EXPECT_TRUE(failed.lines[0].starts_with(u"** Could not write configuration file " +
                                            platform::displayPath(blocked) + u" - "))
        << platform::toUtf8(failed.lines[0]);
    EXPECT_TRUE(failed.lines[0].ends_with(u": nothing renamed"));
    // Shows the order the command has to keep: save first, rename after. The other way round, a
    // failed save would leave a title that no section accounts for.
    EXPECT_EQ(fDesktop.window(shell).titleChanges, 0);
    // And nothing is left beside the file it could not replace.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fDirectory.path()), {}), 1);
}

TEST_F(RenameWindow, TheActiveWindowOrAHandleAsJsonWritesIt) {
    fDesktop.add(u"gedit", u"notes.txt", u"Gedit");
    const WindowHandle shell = fDesktop.add(u"xterm", u"~", u"XTerm");
    // Stands ready with an empty pick, but none of the commands below may ask it; the count at the
    // end checks that.
    platform::memory::ScriptedWindowPicker picker(platform::PickedWindow{});
    // Goes through the command's argument parsing, unlike rename(), which calls the rename
    // directly with a handle.
    const auto command = [&](const std::vector<std::u16string>& someArguments) {
        RecordingLineWriter output;
        const int status = runRenameCommand(
            someArguments, [this]() -> platform::Desktop& { return fDesktop; },
            [&picker]() -> platform::WindowPicker& { return picker; }, {}, [this] { return fRuleFile; },
            keeperLink(false), output);
        return RenameRun{status, output.lines()};
    };
    // Two windows are open but none has been activated, and the command must say so instead of
    // choosing one. The option is in small letters here and in capitals below: both are accepted.
    const RenameRun none = command({u"/active", u"X"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.lines.back(), u"** No window is active");
    fDesktop.activate(shell);
    EXPECT_EQ(command({u"/ACTIVE", u"Active one"}).status, 0);
    EXPECT_EQ(fDesktop.window(shell).spec.title, u"Active one");

    char handle[32];
    // Hexadecimal with the 0x prefix. Even a 64-bit handle needs 2 + 16 characters and the
    // terminator, 19 in all, which fits the buffer.
    std::snprintf(handle, sizeof(handle), "0x%llx", static_cast<unsigned long long>(shell));
    EXPECT_EQ(command({u"/WINDOW", platform::fromUtf8(handle), u"By handle"}).status, 0);
    EXPECT_EQ(fDesktop.window(shell).spec.title, u"By handle");
    // A number without the 0x prefix, an option with nothing after it, and two words with no
    // option. Each must end with a line about /RENAME and status 1.
    for (const std::vector<std::u16string>& wrong :
         std::vector<std::vector<std::u16string>>{{u"/WINDOW", u"12", u"X"}, {u"/WINDOW"}, {u"A", u"B"}}) {
        const RenameRun refused = command(wrong);
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(refused.lines.back().starts_with(u"** /RENAME")) << platform::toUtf8(refused.lines.back());
    }
    EXPECT_EQ(picker.picks(), 0);
}

// The writer keeps the file's encoding, line endings and every byte outside
// the section; the run's reader reads the section back.
struct EncodingCase {
    const char* name;
    // The raw bytes in front of the text, empty for an unmarked file. The test puts them there
    // itself, so the writer has to recognise and keep them.
    std::string mark;
    platform::RuleFileEncoding encoding;
    std::u16string lineEnding;
};

class RenameEncodings : public RenameWindow, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(RenameEncodings, TheSectionIsWrittenInTheFilesOwnEncodingAndLineEndings) {
    const EncodingCase& file = GetParam();
    // The accented letter makes the encoding visible: U+00E9 is C3 A9 in UTF-8, E9 00 in
    // little-endian and 00 E9 in big-endian UTF-16. A section added in the wrong encoding would
    // not decode to the name checked below.
    const std::u16string text = u"; R\u00e9gles" + file.lineEnding + u"[Editor]" + file.lineEnding + u"exe=gedit" +
                                file.lineEnding + u"settitle=Notes" + file.lineEnding;
    const std::string before = file.mark + platform::encodeRuleFileText(text, file.encoding);
    fDirectory.write("quelvane.ini", before);
    const WindowHandle shell = fDesktop.add(u"xterm", u"~", u"XTerm");
    ASSERT_EQ(rename(fDesktop, shell, u"Caf\u00e9", fRuleFile).status, 0);
    const std::string after = contentsOf(fRuleFile);
    // Has to hold before the next step: the added part is cut off at the length of the old file
    // and decoded alone, which makes sense only if the old bytes still stand in front of it.
    ASSERT_TRUE(after.starts_with(before));
    const std::u16string added = platform::decodeRuleFileText(std::string_view(after).substr(before.size()), file.encoding);
    // The old text already ends its last line, so a single line ending gives the blank line before
    // the header.
    EXPECT_TRUE(added.starts_with(file.lineEnding + u"[Caf\u00e9]" + file.lineEnding)) << platform::toUtf8(added);
    EXPECT_TRUE(added.ends_with(u"settitle=Caf\u00e9" + file.lineEnding)) << platform::toUtf8(added);
    if (file.lineEnding == u"\n") {
        EXPECT_EQ(added.find(u'\r'), std::u16string::npos);
    }
    EXPECT_EQ(renamedByPlainRun(fDesktop, fRuleFile), (std::vector<WindowHandle>{shell}));
    // Forgotten, the file is as it was, byte for byte.
    ASSERT_EQ(rename(fDesktop, shell, u"", fRuleFile).status, 0);
    EXPECT_EQ(contentsOf(fRuleFile), before);
}

// The two unmarked files differ in nothing but their line endings, and the big-endian one uses
// plain line feeds, so the writer must take the ending from the file and not from its encoding.
INSTANTIATE_TEST_SUITE_P(
    Files, RenameEncodings,
    ::testing::Values(EncodingCase{"Utf8WithMark", "\xEF\xBB\xBF", platform::RuleFileEncoding::utf8, u"\r\n"},
                      EncodingCase{"Utf16LittleEndian", "\xFF\xFE", platform::RuleFileEncoding::utf16le, u"\r\n"},
                      EncodingCase{"Utf16BigEndian", "\xFE\xFF", platform::RuleFileEncoding::utf16be, u"\n"},
                      EncodingCase{"UnmarkedWithLineFeeds", "", platform::RuleFileEncoding::unmarked, u"\n"},
                      EncodingCase{"UnmarkedWithCarriageReturns", "", platform::RuleFileEncoding::unmarked, u"\r\n"}),
    [](const ::testing::TestParamInfo<EncodingCase>& anInfo) { return std::string(anInfo.param.name); });

TEST_F(RenameWindow, BytesThatAreNoTextAndALastLineWithoutEndingAreKept) {
    // Not UTF-8, and no line ending at the end: both as they were.
    const std::string before = std::string("; \xFF\xFE odd\n[Editor]\nexe=gedit\nsettitle=Notes");
    fDirectory.write("quelvane.ini", before);
    const WindowHandle shell = fDesktop.add(u"xterm", u"~", u"XTerm");
    ASSERT_EQ(rename(fDesktop, shell, u"Shell", fRuleFile).status, 0);
    const std::string after = contentsOf(fRuleFile);
    // Two line feeds this time: the first ends 'settitle=Notes', the second is the blank line
    // before the header.
    EXPECT_TRUE(after.starts_with(before + "\n\n[Shell]\n")) << after;
    ASSERT_EQ(rename(fDesktop, shell, u"", fRuleFile).status, 0);
    // The forget takes back the section and its blank line, but the ending given to the last line
    // stays, so the file is one byte longer than at the start.
    EXPECT_EQ(contentsOf(fRuleFile), before + "\n");
}

}  // namespace
}  // namespace quelvane::rename_window_test
