// Rule processing: the rule file beside the executable, applied rule by rule
// to the in-memory desktop, with the reader of the build (the profile service
// on Windows).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "platform/ini_file.h"
#include "platform/memory/memory_desktop.h"
#include "platform/text_encoding.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_desktop.h"
#include "tool/program/program.h"
#include "tool/rules/rule_processing.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quelvane::rule_processing_test {
namespace {

using testing::RecordingLineWriter;
using testing::TempDirectory;
using testing::TestDesktop;

using Lines = std::vector<std::u16string>;

// The lines the program must write, compared whole, so a change to its wording has to be made here
// too. They are views, and a view does not turn into a string by itself, hence the
// std::u16string(...) around them wherever a Lines list is built.
constexpr std::u16string_view kNoCriteria = u"** No search criteria specified for section";
constexpr std::u16string_view kNoNewTitle = u"** Not 'settitle' for section";
constexpr std::u16string_view kNotFound = u"** Could not find window for this section";
constexpr std::u16string_view kSuccess = u"-- Success";
constexpr std::u16string_view kNoRuleFile =
    u"** No configuration file (quelvane.ini) found in application directory";

// Fixture that runs the whole program on an in-memory desktop, with the rule file in a temporary
// directory. A test adds windows, writes rules, calls run(), then compares the lines written and
// the titles left on the desktop.
class RuleProcessingTest : public ::testing::Test {
protected:
    void writeRules(std::string_view aText) const { directory.write("quelvane.ini", aText); }

    // Runs the program without arguments; returns the lines after the banner
    // and "Finding windows...".
    Lines run() {
        RecordingLineWriter output;
        // No such executable is created; the path only tells the program in which directory to
        // look for quelvane.ini.
        const std::filesystem::path executable = directory.path() / "quelvane";
        // The exit code is 0 even when rules fail or the rule file is missing; such outcomes are
        // told by the lines alone.
        EXPECT_EQ(runProgram({}, executable, desktop, output), 0);
        const Lines& all = output.lines();
        // A fatal ASSERT is not possible in a function that returns a value. Too short an output
        // is recorded here, and at(1) below then throws instead of reading past the end.
        EXPECT_GE(all.size(), 2u);
        EXPECT_EQ(all.at(1), u"Finding windows...");
        return Lines(all.begin() + 2, all.end());
    }

    std::u16string titleOf(platform::WindowHandle aHandle) const { return desktop.window(aHandle).spec.title; }

    TempDirectory directory;
    TestDesktop desktop;
};

TEST_F(RuleProcessingTest, AppliesEachRuleInFileOrderAndReportsEveryOutcome) {
    const auto notepad = desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    const auto calc = desktop.add(u"calc.exe", u"Calculator", u"CalcFrame");
    const auto locked = desktop.add(u"locked.exe", u"Locked", u"Frame");
    // The 5 given here comes back in the outcome line as eight hexadecimal digits, 0x00000005.
    desktop.refuseTitleChanges(locked, 5);
    // A key in a section replaces the one from the defaults: Calc looks for CALC.EXE, which
    // matches calc.exe in any letter case. An empty value replaces it as well, so "exe=" under [No
    // criteria] drops notepad.exe and leaves that rule with nothing to search by. [Editor] has no
    // exe of its own and keeps the default.
    writeRules(
        "[_default]\r\nexe=notepad.exe\r\n"
        "[Editor]\r\ntitle=Untitled - Notepad\r\nsettitle=Scratch pad\r\n"
        "[Calc]\r\nexe=CALC.EXE\r\nsettitle=Sums\r\n"
        "[No criteria]\r\nexe=\r\nsettitle=x\r\n"
        "[No new title]\r\ntitle=Untitled - Notepad\r\n"
        "[Absent]\r\nexe=absent.exe\r\nsettitle=x\r\n"
        "[Locked]\r\nexe=locked.exe\r\nsettitle=Free\r\n");
    EXPECT_EQ(run(), (Lines{u"Processing Editor", std::u16string(kSuccess), u"Processing Calc",
                            std::u16string(kSuccess), u"Processing No criteria", std::u16string(kNoCriteria),
                            u"Processing No new title", std::u16string(kNoNewTitle), u"Processing Absent",
                            std::u16string(kNotFound), u"Processing Locked",
                            u"** Failed to set title - Last Error 0x00000005"}));
    EXPECT_EQ(titleOf(notepad), u"Scratch pad");
    EXPECT_EQ(titleOf(calc), u"Sums");
    // A refused change leaves the old title, and the rule is reported as failed.
    EXPECT_EQ(titleOf(locked), u"Locked");
}

TEST_F(RuleProcessingTest, TheDefaultsSectionInAnyCaseIsSilentAndSuppliesCriteria) {
    for (const std::string_view name : {"_default", "_Default", "_DEFAULT"}) {
        // A new desktop for each spelling, because the round before has already renamed the
        // target.
        TestDesktop fresh;
        const auto target = fresh.add(u"a.exe", u"Target", u"Frame");
        // Shares program and class with the target, so only the title taken from the defaults
        // tells the two apart.
        fresh.add(u"a.exe", u"Other", u"Frame");
        directory.write("quelvane.ini", "[" + std::string(name) +
                                            "]\r\nexe=a.exe\r\ntitle=Target\r\nclass=frame\r\nsettitle=ignored\r\n"
                                            "[Only New Title]\r\nsettitle=Renamed\r\n");
        RecordingLineWriter output;
        // Called directly because run() would use the fixture's desktop and not the fresh one.
        runProgram({}, directory.path() / "quelvane", fresh, output);
        // The defaults section gets no progress line and no outcome, and its "settitle=ignored"
        // gives way to the rule's own new title.
        EXPECT_EQ(Lines(output.lines().begin() + 2, output.lines().end()),
                  (Lines{u"Processing Only New Title", std::u16string(kSuccess)}))
            << std::string(name);
        EXPECT_EQ(fresh.window(target).spec.title, u"Renamed");
    }
}

TEST_F(RuleProcessingTest, ChecksCriteriaThenNewTitleThenTheWindow) {
    desktop.add(u"a.exe", u"Here", u"Frame");
    // Several sections fail more than one check, and the line reported shows which check comes
    // first. [Nothing at all] lacks both criteria and a new title and is told of the criteria; the
    // third section has class=Missing, which no window has, yet is told of the new title. The last
    // shows that an empty quoted value counts as no new title, although its window exists.
    writeRules(
        "[Nothing at all]\r\n"
        "[Only new title, no defaults]\r\nsettitle=x\r\n"
        "[Criteria but no new title]\r\nclass=Missing\r\n"
        "[Criteria and new title, no window]\r\nclass=Missing\r\nsettitle=x\r\n"
        "[Empty new title]\r\nexe=a.exe\r\nsettitle=\"\"\r\n");
    EXPECT_EQ(run(), (Lines{u"Processing Nothing at all", std::u16string(kNoCriteria),
                            u"Processing Only new title, no defaults", std::u16string(kNoCriteria),
                            u"Processing Criteria but no new title", std::u16string(kNoNewTitle),
                            u"Processing Criteria and new title, no window", std::u16string(kNotFound),
                            u"Processing Empty new title", std::u16string(kNoNewTitle)}));
}

TEST_F(RuleProcessingTest, TheCatalogueIsNotRefreshedBetweenRules) {
    const auto window = desktop.add(u"a.exe", u"Original", u"Frame");
    // Rules search the titles read at the start. After the first rule the window is called "Second
    // name", yet "original" still finds it, and "Third name" finds nothing although the window
    // bears that title by then.
    writeRules(
        "[First]\r\ntitle=Original\r\nsettitle=Second name\r\n"
        "[Same window again]\r\ntitle=original\r\nsettitle=Third name\r\n"
        "[By the new title]\r\ntitle=Third name\r\nsettitle=never\r\n");
    EXPECT_EQ(run(), (Lines{u"Processing First", std::u16string(kSuccess), u"Processing Same window again",
                            std::u16string(kSuccess), u"Processing By the new title", std::u16string(kNotFound)}));
    EXPECT_EQ(titleOf(window), u"Third name");
    // One enumeration serves all three rules; a refresh between rules would change which windows
    // the later ones find.
    EXPECT_EQ(desktop.enumerations(), 1);
}

TEST_F(RuleProcessingTest, RenamesOnlyTheFirstMatchAndNeverAnAmbiguousWindow) {
    // Added before the a.exe window, yet not the one renamed: the first match goes by the order of
    // the catalogue, not by the order in which windows were added.
    const auto second = desktop.add(u"b.exe", u"Doc", u"Frame");
    const auto first = desktop.add(u"a.exe", u"Doc", u"Frame");
    // The twins agree in program, title and class, so nothing tells one from the other. The rule
    // is reported as finding no window, and neither is touched.
    const auto twinA = desktop.add(u"t.exe", u"Twin", u"Frame");
    const auto twinB = desktop.add(u"t.exe", u"Twin", u"Frame");
    writeRules("[Doc]\r\ntitle=doc\r\nsettitle=Renamed\r\n[Twins]\r\ntitle=Twin\r\nsettitle=Renamed\r\n");
    EXPECT_EQ(run(), (Lines{u"Processing Doc", std::u16string(kSuccess), u"Processing Twins",
                            std::u16string(kNotFound)}));
    EXPECT_EQ(titleOf(first), u"Renamed");
    EXPECT_EQ(titleOf(second), u"Doc");
    EXPECT_EQ(titleOf(twinA), u"Twin");
    EXPECT_EQ(titleOf(twinB), u"Twin");
}

TEST_F(RuleProcessingTest, AWindowThatHangsOrVanishedFailsItsRuleAndTheNextRuleRuns) {
    const auto hung = desktop.add(u"a.exe", u"Hung", u"Frame");
    const auto gone = desktop.add(u"a.exe", u"Gone", u"Frame");
    const auto fine = desktop.add(u"a.exe", u"Fine", u"Frame");
    // A hung window fails its rule with 0x000005B4 and a vanished one with 0x00000578; in both
    // cases the run goes on to the next section.
    desktop.hangWindow(hung);
    writeRules(
        "[Hung]\r\ntitle=Hung\r\nsettitle=x\r\n"
        "[Gone]\r\ntitle=Gone\r\nsettitle=x\r\n"
        "[Fine]\r\ntitle=Fine\r\nsettitle=Renamed\r\n");
    // The window goes after the catalogue is built, before its rule runs.
    struct Vanisher final : platform::LineWriter {
        // A local class cannot use the test's own variables, so it is handed pointers. It owns
        // none of them, and they must outlive the run.
        RecordingLineWriter* inner;
        TestDesktop* desktop;
        platform::WindowHandle gone;
        void writeLine(std::u16string_view aLine) override {
            // The progress line is written after the catalogue is built and before the rule
            // changes its window, so this is the moment to remove it. The test depends on that
            // order and on the exact wording of the line.
            if (aLine == u"Processing Gone") desktop->destroyWindow(gone);
            inner->writeLine(aLine);
        }
    };
    RecordingLineWriter recorded;
    Vanisher output;
    output.inner = &recorded;
    output.desktop = &desktop;
    output.gone = gone;
    EXPECT_EQ(runProgram({}, directory.path() / "quelvane", desktop, output), 0);
    EXPECT_EQ(Lines(recorded.lines().begin() + 2, recorded.lines().end()),
              (Lines{u"Processing Hung", u"** Failed to set title - Last Error 0x000005B4", u"Processing Gone",
                     u"** Failed to set title - Last Error 0x00000578", u"Processing Fine",
                     std::u16string(kSuccess)}));
    EXPECT_EQ(titleOf(fine), u"Renamed");
}

TEST_F(RuleProcessingTest, WildcardRulesAndPlaceholdersUseTheCataloguedTexts) {
    const auto mail = desktop.add(u"mail.exe", u"Inbox (3) - Mail", u"MailFrame");
    const auto word = desktop.add(u"word.exe", u"report-v12.docx - Word", u"OpusApp");
    const auto literal = desktop.add(u"lit.exe", u"a*b", u"Frame");
    // As a wildcard, a*b would match this title too. It keeps its title because [Exact] sets its
    // own mode over the default one.
    const auto other = desktop.add(u"lit.exe", u"aXb", u"Frame");
    writeRules(
        "[_default]\r\nmatch=wildcard\r\n"
        "[Mail]\r\ntitle=* - mail\r\nsettitle=[PROD] %title%\r\n"
        "[Word]\r\ntitle=report-v??.docx - Word\r\nsettitle=%EXE% / %class% / %Title% / 100%\r\n"
        "[Exact]\r\nmatch=exact\r\ntitle=a*b\r\nsettitle=literal %title%\r\n"
        "[Glob]\r\nmatch=glob\r\ntitle=*\r\nsettitle=never\r\n"
        "[Too short]\r\ntitle=report-v?.docx - Word\r\nsettitle=never\r\n");
    EXPECT_EQ(run(), (Lines{u"Processing Mail", std::u16string(kSuccess), u"Processing Word",
                            std::u16string(kSuccess), u"Processing Exact", std::u16string(kSuccess),
                            u"Processing Glob", u"** Unknown match mode 'glob' for section",
                            u"Processing Too short", std::u16string(kNotFound)}));
    EXPECT_EQ(titleOf(mail), u"[PROD] Inbox (3) - Mail");
    EXPECT_EQ(titleOf(word), u"word.exe / OpusApp / report-v12.docx - Word / 100%");
    EXPECT_EQ(titleOf(literal), u"literal a*b");
    EXPECT_EQ(titleOf(other), u"aXb");
}

TEST_F(RuleProcessingTest, APlaceholderTakesTheTitleTheCatalogueHoldsNotTheRenamedOne) {
    // A window without a title is held in the catalogue as "(untitled)", which is what %title%
    // then yields.
    const auto window = desktop.add(u"term.exe", u"", u"Term");
    writeRules(
        "[First]\r\nexe=term.exe\r\nsettitle=[PROD] %title%\r\n"
        "[Second]\r\nexe=term.exe\r\nsettitle=[PROD] %title%\r\n");
    EXPECT_EQ(run(), (Lines{u"Processing First", std::u16string(kSuccess), u"Processing Second",
                            std::u16string(kSuccess)}));
    // Had the second rule used the live title, the result would be "[PROD] [PROD] (untitled)".
    EXPECT_EQ(titleOf(window), u"[PROD] (untitled)") << "the second rule does not build on the first";
}

TEST_F(RuleProcessingTest, TheOutcomesNameEachRuleAndTheWindowItRenamed) {
    const auto target = desktop.add(u"a.exe", u"Target", u"Frame");
    const auto locked = desktop.add(u"b.exe", u"Locked", u"Frame");
    desktop.refuseTitleChanges(locked, 5);
    directory.write("rules.ini",
                    "[_default]\r\nclass=Frame\r\n"
                    "[Hit]\r\ntitle=Target\r\nsettitle=New\r\n"
                    "[Refused]\r\ntitle=Locked\r\nsettitle=New\r\n"
                    "[Missing]\r\ntitle=Absent\r\nsettitle=New\r\n"
                    "[Bad mode]\r\nmatch=?\r\n");
    // Here processRuleFile is called without the program around it, to see the outcomes it
    // returns. The caller picks the file, so its name need not be quelvane.ini.
    const auto rules = platform::openIniFile((directory.path() / "rules.ini").u16string());
    unitWindowFinder::TWindowFinder finder(desktop);
    // The window list has to be loaded before the rules run, as they search this catalogue and not
    // the live desktop.
    finder.loadWindowList();
    RecordingLineWriter output;
    const std::vector<RuleOutcome> outcomes = processRuleFile(*rules, finder, desktop, output);
    // Five sections give four outcomes, since the defaults section has none.
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0].rule.section, u"Hit");
    // The class comes from the defaults section: an outcome holds the rule with the defaults
    // already merged in.
    EXPECT_EQ(outcomes[0].rule.criteria.windowClass, u"Frame");
    ASSERT_FALSE(outcomes[0].renamed.empty());
    EXPECT_EQ(outcomes[0].renamed.front().handle, target);
    EXPECT_EQ(outcomes[1].rule.section, u"Refused");
    // A window that was found but refused the change is not listed as renamed, so an empty list
    // alone does not tell a refusal from a missing window.
    EXPECT_TRUE(outcomes[1].renamed.empty());
    EXPECT_EQ(outcomes[2].rule.section, u"Missing");
    EXPECT_TRUE(outcomes[2].renamed.empty());
    // A rule that cannot be used still gets an outcome, with the reason kept in the rule itself.
    EXPECT_EQ(outcomes[3].rule.problem, Rule::Problem::unknownMatchMode);
    // Two lines for each of the four rules: its progress and its outcome.
    EXPECT_EQ(output.lines().size(), 8u);
    EXPECT_EQ(output.lines().back(), u"** Unknown match mode '?' for section");
}

// A desktop on which a window's handle comes to name another process's window
// once the catalogue is built, as when a closed window's handle is reused.
class ReusingDesktop final : public TestDesktop {
public:
    void handOver(platform::WindowHandle aHandle, platform::ProcessId aNewOwner) { fHandedOver[aHandle] = aNewOwner; }
    std::optional<platform::WindowFacts> windowFacts(platform::WindowHandle aHandle) override {
        std::optional<platform::WindowFacts> facts = TestDesktop::windowFacts(aHandle);
        const auto found = fHandedOver.find(aHandle);
        // Only the owner is exchanged; title and class stay those of the original window. A window
        // that no longer exists yields no facts and is not brought back.
        if (facts && found != fHandedOver.end()) facts->processId = found->second;
        return facts;
    }

private:
    std::map<platform::WindowHandle, platform::ProcessId> fHandedOver;
};

// Three windows differ from their catalogue entries in one thing each: title, class or owning
// process. A new title is let through, since applications change their titles at will; a new class
// or process means the handle now names another window, which must not be renamed.
TEST(RuleIdentityCheck, AWindowWhoseClassOrProcessChangedSinceTheCatalogueIsGone) {
    ReusingDesktop desktop;
    const auto sameWindow = desktop.add(u"a.exe", u"Retitled by its app", u"Frame");
    const auto otherClass = desktop.add(u"a.exe", u"Other class", u"Frame");
    const auto otherProcess = desktop.add(u"a.exe", u"Other process", u"Frame");
    // The new owner is another process known to the desktop, so the process id is the one thing
    // that differs for that window.
    const platform::ProcessId stranger = desktop.processOf(u"stranger.exe");
    unitWindowFinder::TWindowFinder finder(desktop);
    finder.loadWindowList();
    // After the catalogue, before the rules: the handles change hands.
    desktop.setTitleByApp(sameWindow, u"Its own new title");
    desktop.setClassByApp(otherClass, u"Stranger");
    desktop.handOver(otherProcess, stranger);

    const TempDirectory directory;
    // The titles are those of the catalogue, so each rule finds its window and the check just
    // before the change has to decide.
    directory.write("rules.ini",
                    "[Same]\r\ntitle=Retitled by its app\r\nsettitle=Renamed\r\n"
                    "[Class]\r\ntitle=Other class\r\nsettitle=never\r\n"
                    "[Process]\r\ntitle=Other process\r\nsettitle=never\r\n");
    const auto rules = platform::openIniFile((directory.path() / "rules.ini").u16string());
    RecordingLineWriter output;
    const std::vector<RuleOutcome> outcomes = processRuleFile(*rules, finder, desktop, output);
    // A window that has changed identity is reported with 0x00000578, the same code as one that
    // has vanished.
    EXPECT_EQ(output.lines(), (Lines{u"Processing Same", std::u16string(kSuccess), u"Processing Class",
                                     u"** Failed to set title - Last Error 0x00000578", u"Processing Process",
                                     u"** Failed to set title - Last Error 0x00000578"}));
    EXPECT_EQ(desktop.window(sameWindow).spec.title, u"Renamed") << "a new title alone changes no identity";
    EXPECT_EQ(desktop.window(otherClass).spec.title, u"Other class");
    EXPECT_EQ(desktop.window(otherProcess).spec.title, u"Other process");
    ASSERT_EQ(outcomes.size(), 3u);
    ASSERT_FALSE(outcomes[0].renamed.empty());
    EXPECT_EQ(outcomes[0].renamed.front().handle, sameWindow);
    EXPECT_TRUE(outcomes[1].renamed.empty());
    EXPECT_TRUE(outcomes[2].renamed.empty());
}

TEST_F(RuleProcessingTest, SectionNamesAreShownAsWritten) {
    // Letter case is kept and blanks around a name are dropped. "100%s done" must not be taken for
    // a format string, and in "[a]b]" the name runs to the last bracket, giving "a]b".
    writeRules("[MiXeD CaSe]\r\n[  padded  ]\r\n[100%s done]\r\n[a]b]\r\n");
    EXPECT_EQ(run(), (Lines{u"Processing MiXeD CaSe", std::u16string(kNoCriteria), u"Processing padded",
                            std::u16string(kNoCriteria), u"Processing 100%s done", std::u16string(kNoCriteria),
                            u"Processing a]b", std::u16string(kNoCriteria)}));
}

// The rule file's texts are shown as window texts are: none of them drives
// the terminal or the log.
TEST_F(RuleProcessingTest, RuleFileTextsThatCouldDriveTheTerminalAreEscaped) {
    // The escape character comes out as \e and the bell as \x07. Both rules have criteria and a
    // new title, so the unknown mode is their only fault and its text reaches the outcome line. A
    // hexadecimal escape in a literal takes in every hex digit after it, so the character that
    // follows it here has to be a bracket or another non-digit.
    writeRules("[S\x1B[31mRED]\r\nexe=a.exe\r\nsettitle=x\r\nwindows=all\x1B[31mRED\r\n"
               "[M\x07]\r\nexe=a.exe\r\nsettitle=x\r\nmatch=\x1B]0;owned\x07\r\n");
    EXPECT_EQ(run(), (Lines{u"Processing S\\e[31mRED", u"** Unknown windows mode 'all\\e[31mRED' for section",
                            u"Processing M\\x07", u"** Unknown match mode '\\e]0;owned\\x07' for section"}));
}

TEST_F(RuleProcessingTest, FilesWithoutRulesWriteNothing) {
    // An empty file, a lone comment and a lone defaults section are all rule files that were
    // found, so the message about a missing file must not appear.
    for (const std::string_view rules : {"", "; only a comment\r\n", "[_default]\r\nexe=a.exe\r\n"}) {
        writeRules(rules);
        EXPECT_EQ(run(), Lines{}) << std::string(rules);
    }
}

TEST_F(RuleProcessingTest, NoRuleFileIsReported) {
    EXPECT_EQ(run(), (Lines{std::u16string(kNoRuleFile)}));
    // From here the name exists but is a directory, which has to be reported just as if nothing
    // were there.
    std::filesystem::create_directory(directory.path() / "quelvane.ini");
    EXPECT_EQ(run(), (Lines{std::u16string(kNoRuleFile)})) << "a directory is no rule file";
}

TEST_F(RuleProcessingTest, TheRuleFileIsLookedForInTheApplicationDirectoryOnly) {
    const TempDirectory elsewhere;
    elsewhere.write("quelvane.ini", "[Elsewhere]\r\n");
    const auto previous = std::filesystem::current_path();
    // The working directory now holds a rule file and the application directory does not, so any
    // use of the working directory would show up as "Processing Elsewhere".
    std::filesystem::current_path(elsewhere.path());
    const Lines lines = run();
    // The working directory belongs to the whole process. It is put back before the check, so that
    // later tests are not affected and the temporary directory is no longer in use when it is
    // removed.
    std::filesystem::current_path(previous);
    EXPECT_EQ(lines, (Lines{std::u16string(kNoRuleFile)}));
}

#ifndef _WIN32
TEST_F(RuleProcessingTest, ASymbolicLinkCountsWhenItsTargetExists) {
    const TempDirectory target;
    const auto rules = target.write("real.ini", "[Linked]\r\n");
    // The link keeps its name in the application directory through both runs; only its target goes
    // away in between.
    std::filesystem::create_symlink(rules, directory.path() / "quelvane.ini");
    EXPECT_EQ(run(), (Lines{u"Processing Linked", std::u16string(kNoCriteria)}));
    std::filesystem::remove(rules);
    EXPECT_EQ(run(), (Lines{std::u16string(kNoRuleFile)})) << "a dangling link is no rule file";
}
#endif

TEST_F(RuleProcessingTest, ARuleFileThatCannotBeReadIsReportedByName) {
    const std::u16string path = (directory.path() / "quelvane.ini").u16string();
#ifdef _WIN32
    writeRules("[Rule]\r\nexe=a.exe\r\nsettitle=x\r\n");
    // Held open by another party that shares it with nobody.
    const HANDLE holder =
        CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // The share mode of 0 above makes every other attempt to open the file fail for as long as the
    // holder is open, so the run has to come before CloseHandle.
    const Lines lines = run();
    // Closed before the assertions, since a failing ASSERT leaves the test at once and an open
    // handle would keep the file from being deleted.
    CloseHandle(holder);
#else
    // /proc/self/mem is a file whose start cannot be read, even by root.
    std::filesystem::create_symlink("/proc/self/mem", directory.path() / "quelvane.ini");
    const Lines lines = run();
#endif
    ASSERT_EQ(lines.size(), 1u);
    // The reason after the dash depends on the system, so only the text before it is compared, and
    // then that something follows.
    const std::u16string prefix = u"** Could not read configuration file " + path + u" - ";
    EXPECT_TRUE(lines[0].starts_with(prefix)) << platform::toUtf8(lines[0]);
    EXPECT_GT(lines[0].size(), prefix.size()) << "the reason is given";
}

TEST_F(RuleProcessingTest, ARuleFileBeyondTheSizeLimitIsRefusedBeforeAnyRead) {
    // The rule below fits this window, so if the file were read after all, the rule would run and
    // the output would show it.
    desktop.add(u"a.exe", u"Target", u"Frame");
    const std::filesystem::path path = directory.path() / "quelvane.ini";
    // Sparse files: nothing of them is read, so they cost neither time nor memory.
    for (const std::uintmax_t size : {platform::kIniFileSizeLimit + 1, std::uintmax_t{2} << 30}) {
        // Written anew in each round, which also brings the file back to its small size before it
        // is stretched. The first size is one byte over the limit; the second, 2 << 30 =
        // 2147483648 bytes, no longer fits a signed 32-bit integer.
        writeRules("[Rule]\r\nexe=a.exe\r\nsettitle=Renamed\r\n");
        std::filesystem::resize_file(path, size);
        EXPECT_EQ(run(), (Lines{u"** Could not read configuration file " + path.u16string() +
                                u" - Larger than 64 MiB, the most a rule file may hold"}))
            << size;
    }
}

TEST_F(RuleProcessingTest, BadInputNeitherCrashesNorHangs) {
    desktop.add(u"a.exe", u"Target", u"Frame");
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(20261215);
    std::string garbage(64 * 1024, '\0');
    for (char& byte : garbage) byte = static_cast<char>(random() & 0xFF);
    std::string huge = "[Big]\r\n";
    while (huge.size() < 6 * 1024 * 1024) huge += "filler" + std::to_string(huge.size()) + "=" + std::string(200, 'f') + "\r\n";
    // A title of 1 MiB on a single line; the rule appended after it shows whether reading goes on
    // properly past such a line.
    const std::string longLine = "[Long]\r\ntitle=" + std::string(1024 * 1024, 'T') + "\r\nsettitle=x\r\n";
    std::string utf16NoBom;
    for (const char c : std::string("[Wide]\r\nexe=a.exe\r\nsettitle=x\r\n")) {
        // Each ASCII character followed by a zero byte is little-endian UTF-16, here without the
        // mark that would announce it.
        utf16NoBom += c;
        utf16NoBom += '\0';
    }
    const std::string rule = "[Rule]\r\nexe=a.exe\r\nsettitle=Renamed\r\n";
    struct Case {
        const char* what;
        std::string bytes;
    };
    // All cases but the UTF-16 one end with the same good rule, which has to be reached whatever
    // comes before it. The line break after the garbage puts [Rule] at the start of a line of its
    // own. In the odd names, the blank after \xFE ends the escape; without it the "b" of "bad"
    // would be read as another hex digit.
    const Case cases[] = {
        {"binary garbage", garbage + "\r\n" + rule},
        {"several megabytes", huge + rule},
        {"a very long line", longLine + rule},
        {"UTF-16 without byte-order mark", utf16NoBom},
        {"odd section names", "[\x01\x02\x7F]\r\n[\xFF\xFE bad utf-8]\r\n[\t]\r\n[[nested]]\r\n" + rule},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeRules(c.bytes);
        const Lines lines = run();
        // Every section gets its progress line followed by exactly one outcome line.
        for (std::size_t i = 0; i < lines.size(); i += 2) {
            EXPECT_TRUE(lines[i].starts_with(u"Processing ")) << i;
            // Fatal, because the next line reads lines[i + 1]: a progress line without an outcome
            // has to end the test rather than be read past the end.
            ASSERT_LT(i + 1, lines.size());
            EXPECT_TRUE(lines[i + 1].starts_with(u"** ") || lines[i + 1] == kSuccess) << i;
        }
        // That case holds [Wide] and no [Rule], so it is held only to the pairing of lines above,
        // and may yield none at all.
        if (!std::string_view(c.what).starts_with("UTF-16")) {
            ASSERT_GE(lines.size(), 2u);
            // The last section's progress line is the last but one, followed by its outcome. The
            // outcome itself is left to the loop above, which accepts success or a reported
            // failure.
            EXPECT_EQ(lines[lines.size() - 2], u"Processing Rule");
        }
    }
}

}  // namespace
}  // namespace quelvane::rule_processing_test
