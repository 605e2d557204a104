// /PICK on the in-memory desktop: the section written for the window picked,
// and, the proof that it is the right one, a plain run with it appended to
// the rule file, read by the reader of the build (the profile service on
// Windows): it takes the picked window, and only that one, and leaves its
// title as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/memory/scripted_window_picker.h"
#include "platform/rule_file_text.h"
#include "platform/text_encoding.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_desktop.h"
#include "tool/authoring/pick_window.h"
#include "tool/rules/title_placeholders.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quelvane::pick_window_test {
namespace {

using platform::PickedWindow;
using testing::RecordingLineWriter;
using testing::TempDirectory;
using testing::TestDesktop;
using Lines = std::vector<std::u16string>;
using Outcome = PickedWindow::Outcome;

constexpr std::u16string_view kSuccess = u"-- Success";

// The lines as standard output writes them into a file: the ANSI code page
// and CR LF on Windows, UTF-8 and LF elsewhere.
std::string asStandardOutputWrites(const Lines& someLines) {
    std::string bytes;
    for (const std::u16string& line : someLines) {
#ifdef _WIN32
        const std::u16string text = line + u"\r\n";
        const int size = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(text.data()),
                                             static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        std::string encoded(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()),
                            encoded.data(), size, nullptr, nullptr);
        bytes += encoded;
#else
        bytes += platform::toUtf8(line) + "\n";
#endif
    }
    return bytes;
}

struct PickRun {
    int status = -1;
    Lines section;
    Lines progress;
};

PickRun pick(TestDesktop& aDesktop, PickedWindow anAnswer, const std::optional<std::filesystem::path>& aRuleFile = {}) {
    platform::memory::ScriptedWindowPicker picker(anAnswer);
    RecordingLineWriter section;
    RecordingLineWriter progress;
    PickRun run;
    run.status = runPick([&aDesktop]() -> platform::Desktop& { return aDesktop; },
                         [&picker]() -> platform::WindowPicker& { return picker; }, aRuleFile,
                         platform::carriedByRuleFile, section, progress);
    EXPECT_EQ(picker.picks(), 1);
    EXPECT_EQ(picker.limit(), std::chrono::milliseconds(60000));
    run.section = section.lines();
    run.progress = progress.lines();
    return run;
}

// A plain run of aRules; the lines after the banner and "Finding windows...".
Lines runRules(TestDesktop& aDesktop, const TempDirectory& aDirectory, const std::string& aRules) {
    aDirectory.write("quelvane.ini", aRules);
    RecordingLineWriter output;
    EXPECT_EQ(runProgram({}, aDirectory.path() / "quelvane", aDesktop, output), 0);
    const Lines& all = output.lines();
    return all.size() < 2 ? Lines{} : Lines(all.begin() + 2, all.end());
}

// The outcome lines of the section aName in a run's lines.
Lines outcomeOf(const Lines& someLines, const std::u16string& aName) {
    const auto start = std::find(someLines.begin(), someLines.end(), u"Processing " + aName);
    if (start == someLines.end()) return {u"(no such section)"};
    const auto end = std::find_if(start + 1, someLines.end(),
                                  [](const std::u16string& aLine) { return aLine.starts_with(u"Processing "); });
    return Lines(start + 1, end);
}

std::u16string nameOf(const Lines& aSection) {
    if (aSection.size() < 2 || aSection[1].size() < 2) return u"(no header)";
    return aSection[1].substr(1, aSection[1].size() - 2);
}

bool contains(const Lines& someLines, std::u16string_view aLine) {
    return std::find(someLines.begin(), someLines.end(), aLine) != someLines.end();
}

TEST(PickWindow, APlainWindowGetsAWholeSectionAndNothingElse) {
    TestDesktop desktop;
    const platform::WindowHandle editor = desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    desktop.add(u"notepad.exe", u"notes.txt - Notepad", u"Notepad");
    desktop.setCommandLine(desktop.processOf(u"notepad.exe"), {u"notepad.exe C:\\notes.txt", u""});
    const PickRun run = pick(desktop, {Outcome::picked, editor});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.progress, Lines{std::u16string(kPickPrompt)});
    // The command line tells nothing apart here: it is not written (it may hold a password).
    EXPECT_EQ(run.section, (Lines{u"", u"[Untitled - Notepad]", u"exe=notepad.exe", u"title=Untitled - Notepad",
                                  u"class=Notepad", u"match=exact", u"hidden=skip", u"settitle=Untitled - Notepad"}));
}

TEST(PickWindow, TwinsToldApartByOneArgumentGetThatArgumentAloneAndTheSectionTakesThePickedOne) {
    TestDesktop desktop;
    for (const platform::ProcessId process : {platform::ProcessId{3000}, platform::ProcessId{3004}}) {
        desktop.addProcess(process, u"mysql");
        desktop.setCommandLine(process, {u"mysql -psecret --host " + std::u16string(process == 3000 ? u"prod" : u"test"), u""});
    }
    desktop.addWindow({u"mysql", u"Console", 3000, {}});
    const platform::WindowHandle picked = desktop.addWindow({u"mysql", u"Console", 3004, {}});
    const PickRun run = pick(desktop, {Outcome::picked, picked});
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(contains(run.section, u"cmdline=(^| )test( |$)"));
    EXPECT_TRUE(contains(run.section, u"match=regex"));
    for (const std::u16string& line : run.section) {
        EXPECT_EQ(line.find(u"secret"), std::u16string::npos) << platform::toUtf8(line);
    }
    TempDirectory directory;
    EXPECT_EQ(outcomeOf(runRules(desktop, directory, asStandardOutputWrites(run.section)), nameOf(run.section)),
              Lines{std::u16string(kSuccess)});
    EXPECT_EQ(desktop.window(picked).titleChanges, 1);
    EXPECT_EQ(desktop.window(picked - 0x10).titleChanges, 0);
}

TEST(PickWindow, AHeldWindowIsDescribedByItsApplicationsTitle) {
    TestDesktop desktop;
    const platform::WindowHandle held = desktop.add(u"app.exe", u"Own title", u"App");
    // As the keeper leaves it: its title, and the record of the application's.
    desktop.setWindowText(held, u"Kept title");
    desktop.storeTitleRecord(held, {u"Kept title", u"Own title", u"Own title"});
    const PickRun run = pick(desktop, {Outcome::picked, held});
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(contains(run.section, u"title=Own title"));
    EXPECT_TRUE(contains(run.section, u"settitle=Own title"));
}

// Each case: the desktop, the window picked, lines the section must hold,
// and what the rule file holds before the section is appended.
struct SectionCase {
    const char* what;
    std::u16string exe, title, windowClass;
    int twins = 0;  // more windows exactly like it
    platform::ProcessCommandLine commandLine;
    Lines expected;             // lines the section holds
    std::string ruleFile;       // before the section
    std::u16string name;        // the section's name
    std::u16string outcome = std::u16string(kSuccess);  // of a run with it, for a window with no twins
};

void PrintTo(const SectionCase& aCase, std::ostream* aStream) { *aStream << aCase.what; }

class PickedSectionTest : public ::testing::TestWithParam<SectionCase> {};

TEST_P(PickedSectionTest, TheSectionTakesThePickedWindowAloneAndChangesNothing) {
    const SectionCase& c = GetParam();
    TestDesktop desktop;
    // Decoys that differ from the picked window in one text each.
    desktop.add(c.exe + u"x", c.title, c.windowClass);
    desktop.add(c.exe, c.title + u"x", c.windowClass);
    desktop.add(c.exe, u"x" + c.title, c.windowClass);
    desktop.add(c.exe, c.title, c.windowClass + u"x");
    const platform::WindowHandle picked = desktop.add(c.exe, c.title, c.windowClass);
    for (int i = 0; i < c.twins; ++i) desktop.add(c.exe, c.title, c.windowClass);
    desktop.setCommandLine(desktop.processOf(c.exe), c.commandLine);
    const TempDirectory directory;
    std::optional<std::filesystem::path> ruleFile;
    if (!c.ruleFile.empty()) ruleFile = directory.write("quelvane.ini", c.ruleFile);

    const PickRun run = pick(desktop, {Outcome::picked, picked}, ruleFile);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.progress, Lines{std::u16string(kPickPrompt)});
    ASSERT_GE(run.section.size(), 2u);
    EXPECT_EQ(run.section[0], u"");
    EXPECT_EQ(nameOf(run.section), c.name);
    for (const std::u16string& line : c.expected) EXPECT_TRUE(contains(run.section, line)) << platform::toUtf8(line);
    for (const std::u16string& line : run.section) {
        EXPECT_EQ(line.find_first_of(std::u16string_view(u"\r\n\0", 3)), std::u16string::npos) << platform::toUtf8(line);
    }

    const std::u16string titleBefore = desktop.window(picked).spec.title;
    const std::string appended = c.ruleFile + asStandardOutputWrites(run.section);
    if (c.twins == 0) {
        EXPECT_EQ(outcomeOf(runRules(desktop, directory, appended), c.name), Lines{c.outcome});
        EXPECT_EQ(desktop.window(picked).titleChanges, c.outcome == kSuccess ? 1 : 0);
    } else {
        // As the section says: identical windows are none of them taken, until windows=all takes them all.
        EXPECT_EQ(outcomeOf(runRules(desktop, directory, appended), c.name),
                  Lines{u"** Could not find window for this section"});
        Lines everyOne = run.section;
        std::replace(everyOne.begin(), everyOne.end(), std::u16string(u";windows=all"), std::u16string(u"windows=all"));
        EXPECT_EQ(outcomeOf(runRules(desktop, directory, c.ruleFile + asStandardOutputWrites(everyOne)), c.name),
                  Lines(static_cast<std::size_t>(c.twins) + 1, std::u16string(kSuccess)));
    }
    // %title% gives the window its title as a title shows it: a control
    // character in it is a space or left out, and nothing else changes.
    std::u16string shown;
    appendAsTitleText(shown, titleBefore);
    EXPECT_EQ(desktop.window(picked).spec.title, shown);
    for (const auto& window : desktop.windows()) {
        const auto process = desktop.processes().find(window.spec.processId);
        const std::u16string exe = process == desktop.processes().end() ? u"" : process->second;
        const bool alike = window.spec.title == c.title && window.spec.className == c.windowClass && exe == c.exe;
        if (!alike && window.handle != picked) {
            EXPECT_EQ(window.titleChanges, 0) << platform::toUtf8(window.spec.title);
        }
    }
}

const platform::ProcessCommandLine kStarted{u"app --profile work", u""};

INSTANTIATE_TEST_SUITE_P(
    Cases, PickedSectionTest,
    ::testing::Values(
        SectionCase{"a name the rule file has, and defaults that would take it elsewhere, in a file without a last line "
                    "break",
                    u"notepad.exe", u"Untitled - Notepad", u"Notepad", 0, kStarted,
                    {u"cmdline=", u"windows=first", u"match=exact"},
                    "[_default]\nmatch=wildcard\ncmdline=nothing like it\nwindows=all\n[Untitled - Notepad]\nexe=x\n"
                    "settitle=y\n[untitled - notepad (2)]\nexe=y\nsettitle=z",
                    u"Untitled - Notepad (3)"},
        SectionCase{"defaults that exclude the very window", u"notepad.exe", u"Untitled - Notepad", u"Notepad", 0,
                    kStarted, {u"notexe=", u"nottitle="},
                    "[_default]\nnotexe=notepad.exe\nnottitle=Untitled - Notepad\nnotclass=\n",
                    u"Untitled - Notepad"},
        SectionCase{"two more windows alike", u"xterm", u"bash", u"XTerm", 2, kStarted,
                    {u"; 2 other windows have the same exe, title and class: a rule takes none of",
                     u"; them unless it has windows=all (all 3): nothing else tells them apart.", u";windows=all"},
                    "", u"bash"},
        SectionCase{"one more window alike", u"xterm", u"bash", u"XTerm", 1, kStarted,
                    {u"; 1 other window has the same exe, title and class: a rule takes none of", u";windows=all"}, "",
                    u"bash"},
        SectionCase{"line breaks and a tab in the title", u"app.exe", u"first\nsecond\r\tthird", u"App", 0, kStarted,
                    {u"match=regex", u"title=^first\\x{A}second\\x{D}\\x{9}third$", u"exe=^app\\.exe$",
                     u"settitle=%title%"},
                    "",
                    u"first second third"},
        SectionCase{"wildcard characters beside a control character", u"app*.exe", u"a*b?c\x1B", u"App", 0, kStarted,
                    {u"match=regex", u"exe=^app\\*\\.exe$", u"title=^a\\*b\\?c\\x{1B}$"}, "", u"a*b?c"},
        SectionCase{"blanks at the ends", u" app.exe", u"  Title  ", u"Class ", 0, kStarted,
                    {u"match=exact", u"exe=\" app.exe\"", u"title=\"  Title  \"", u"class=\"Class \"",
                     u"settitle=\"  Title  \""},
                    "",
                    u"Title"},
        SectionCase{"quotes around, and a semicolon first", u"'app.exe'", u"\"Quoted\"", u";Class", 0, kStarted,
                    {u"match=exact", u"exe=\"'app.exe'\"", u"title=\"\"Quoted\"\"", u"class=;Class"}, "",
                    u"\"Quoted\""},
        SectionCase{"a quote at one end only", u"app.exe", u"\"half", u"Class'", 0, kStarted,
                    {u"title=\"half", u"class=Class'"}, "", u"\"half"},
        SectionCase{"brackets and a placeholder in the title", u"app.exe", u"[eyes] %exe% 100%", u"App", 0, kStarted,
                    {u"title=[eyes] %exe% 100%", u"settitle=%title%"}, "", u"eyes %exe% 100%"},
        SectionCase{"a lone surrogate and a line separator", u"app.exe", std::u16string(u"a\xD800z\x2028") + u"b",
                    u"App", 0, kStarted, {u"match=regex", u"title=^a\\x{FFFD}z\\x{2028}b$"}, "", u"a z b"},
        SectionCase{"a title named as the defaults section", u"app.exe", u"_Default", u"App", 0, kStarted,
                    {u"title=_Default"}, "", u"_Default window"},
        SectionCase{"no title, and a command line that reads as nothing", u"app.exe", u"", u"App", 0, {u"", u""},
                    {u"title=(untitled)", u"settitle=", u"; It has no title: write its new one here."},
                    "", u"app",
                    u"** Not 'settitle' for section"},
        SectionCase{"a command line that cannot be read", u"app.exe", u"Main", u"App", 0,
                    {u"", u"access denied"}, {u"title=Main"}, "", u"Main"},
        SectionCase{"a command line with a line break", u"app.exe", u"Main", u"App", 0,
                    {u"app\n[Injected]\nsettitle=x", u""}, {u"title=Main"}, "",
                    u"Main"},
        SectionCase{"an executable no one knows", u"", u"Orphan", u"App", 0, {u"", u""},
                    {u"exe=", u"; Its executable is not known: an empty exe= matches any."},
                    "", u"Orphan"}),
    [](const ::testing::TestParamInfo<SectionCase>& anInfo) { return "Case" + std::to_string(anInfo.index); });

TEST(PickWindow, ACharacterTheRuleFileCannotCarryIsEscapedExactly) {
    TestDesktop desktop;
    const platform::WindowHandle picked = desktop.add(u"app.exe", u"caf\u00E9 \u4E2D", u"App");
    platform::memory::ScriptedWindowPicker picker({Outcome::picked, picked});
    RecordingLineWriter section;
    RecordingLineWriter progress;
    // A file whose encoding lacks everything beyond ASCII.
    const WritableCharacter asciiOnly = [](std::u16string_view aCharacter) {
        return aCharacter.size() == 1 && aCharacter[0] < 0x80;
    };
    ASSERT_EQ(runPick([&desktop]() -> platform::Desktop& { return desktop; },
                      [&picker]() -> platform::WindowPicker& { return picker; }, std::nullopt, asciiOnly, section,
                      progress),
              0);
    EXPECT_TRUE(contains(section.lines(), u"match=regex"));
    EXPECT_TRUE(contains(section.lines(), u"title=^caf\\x{E9}\\x{20}\\x{4E2D}$"));
    EXPECT_TRUE(contains(section.lines(), u"settitle=%title%"));
    EXPECT_EQ(nameOf(section.lines()), u"caf");
}

TEST(PickWindow, NoSectionWhenNothingIsPickedOrTheWindowIsNoneARuleTakes) {
    TestDesktop desktop;
    const platform::WindowHandle tool = desktop.add(u"app.exe", u"Palette", u"App", platform::memory::kToolWindow);
    const platform::WindowHandle child = desktop.add(u"app.exe", u"Pane", u"App", platform::memory::kChildWindow);
    const platform::WindowHandle closing = desktop.add(u"app.exe", u"Closing", u"App");
    desktop.vanishAfterReads(closing, 0);  // while the first pick that reads the desktop reads it
    const platform::WindowHandle closed = desktop.add(u"app.exe", u"Closed", u"App");
    desktop.destroyWindow(closed);
    struct Case {
        PickedWindow answer;
        std::u16string problem;
    };
    const Case cases[] = {
        {{Outcome::cancelled, 0}, u"** Cancelled: no window picked"},
        {{Outcome::timedOut, 0}, u"** No window picked within 60 s"},
        {{Outcome::nothing, 0}, u"** No window under the click"},
        {{Outcome::picked, closing}, u"** The window picked has closed"},
        {{Outcome::picked, tool}, u"** The window picked is a tool window: rules never take it"},
        {{Outcome::picked, child}, u"** The window picked is a child window: rules never take it"},
        {{Outcome::picked, closed}, u"** The window under the click is not one that quelvane lists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.problem));
        const PickRun run = pick(desktop, c.answer);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.section, Lines{});
        EXPECT_EQ(run.progress, (Lines{std::u16string(kPickPrompt), c.problem}));
    }
}

TEST(PickWindow, ADesktopThatCannotBeReachedIsSaidOnTheProgressLines) {
    platform::memory::ScriptedWindowPicker picker({Outcome::cancelled, 0});
    RecordingLineWriter section;
    RecordingLineWriter progress;
    const int status = runPick([]() -> platform::Desktop& { throw platform::DesktopUnavailable("no display"); },
                               [&picker]() -> platform::WindowPicker& { return picker; }, std::nullopt,
                               platform::carriedByRuleFile, section, progress);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(section.lines(), Lines{});
    EXPECT_EQ(progress.lines(), Lines{u"** no display"});
    EXPECT_EQ(picker.picks(), 0);
}

}  // namespace
}  // namespace quelvane::pick_window_test
