// The rule examples and recipes of doc/rules.md, run as the page has them:
// each ```ini block is read from the page itself and run on the in-memory
// desktop against the windows its text speaks of. A block of these sections
// without a case here, or a case whose block the page no longer has, fails:
// the page and what is tested cannot drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/run_identity.h"
#include "platform/text_encoding.h"
#include "tests/support/doc_rule_blocks.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/watch_mode_fixture.h"
#include "tool/program/program.h"

namespace quelvane::rule_recipes_test {
namespace {

using platform::WindowHandle;
using testing::WatchRun;

// The sections of the page whose every example is run here.
const std::vector<std::string> kCoveredHeadings = {
    "Where the title was set", "The X11 instance and role", "Windows a rule must not take",
    "Taking titles apart", "Recipes"};

// An entry matches as the start of a heading, so a heading that goes on after the listed words is
// covered too. The page test uses this to decide which blocks must have a case; a block under
// another heading is passed over.
bool covered(const std::string& aHeading) {
    return std::any_of(kCoveredHeadings.begin(), kCoveredHeadings.end(),
                       [&](const std::string& aStart) { return aHeading.starts_with(aStart); });
}

// The page is read from the source tree on the first call and kept in a function-local static, so
// both tests share one copy and the returned reference stays valid until the program ends.
const std::string& rulesPage() {
    static const std::string text = testing::docPageText(std::string(QUELVANE_SOURCE_DIR) + "/doc/rules.md");
    return text;
}

// A window of a process of its own, for windows of one executable told apart by process.
WindowHandle addInProcess(WatchRun& aRun, platform::ProcessId aProcess, const std::u16string& anExe,
                          const std::u16string& aTitle, const std::u16string& aClass,
                          const std::u16string& aCommandLine = u"") {
    // The window carries only the process id, so the executable, and the command line if there is
    // one, are registered under that id before the window is added.
    aRun.desktop.addProcess(aProcess, anExe);
    // With the default empty argument the process is given no command line at all; a case whose
    // rule reads it has to pass one.
    if (!aCommandLine.empty()) aRun.desktop.setCommandLine(aProcess, {aCommandLine, u""});
    return aRun.desktop.addWindow({aTitle, aClass, aProcess, {}});
}

// The process comes from the executable's name here and not from the caller, so these windows are
// to be told apart by title, class, instance and role rather than by a chosen process id.
WindowHandle addX11(WatchRun& aRun, const std::u16string& anExe, const std::u16string& aTitle,
                    const std::u16string& aClass, const std::u16string& anInstance, const std::u16string& aRole) {
    // Instance and role come last by position, so the values between the process and them have to
    // be written out to reach them.
    return aRun.desktop.addWindow({aTitle, aClass, aRun.desktop.processOf(anExe), {}, 0, true,
                                   platform::WindowFacts::Cloaked::notApplicable, anInstance, aRole});
}

// Does a plain run, with no arguments, and fails on any output line that starts with "** ", the
// mark of a problem. These are EXPECTs, so the caller's title checks still run afterwards and show
// what the rules did.
void runRules(WatchRun& aRun, const std::string& someRules) {
    aRun.writeRules(someRules);
    testing::RecordingLineWriter output;
    runProgram({}, (aRun.directory.path() / "quelvane").u16string(), aRun.desktop, output);
    std::string lines;
    for (const std::u16string& line : output.lines()) lines += platform::toUtf8(line) + "\n";
    // Adds the whole output to a failure reported in the loop below. It ends with this function,
    // so a wrong title found later by the caller comes without these lines.
    SCOPED_TRACE(lines);
    for (const std::u16string& line : output.lines()) {
        EXPECT_FALSE(line.starts_with(u"** ")) << platform::toUtf8(line);
    }
}

// Heading and first line together tie a case to its block: three cases share the heading "Recipes"
// and differ only in the first line. The heading may be just a beginning, but the first line has
// to be equal.
struct RecipeCase {
    std::string heading;    // the start of the heading the block stands under
    std::string firstLine;  // the block's first line
    // Sets up the windows the page speaks of, runs someRules, checks the titles.
    std::function<void(const std::string& someRules)> play;
};

// Each case builds its own desktop inside its play function, so no window or title record passes
// from one case to another and their order does not matter.
std::vector<RecipeCase> recipeCases() {
    return {
        {"Where the title was set", "[Terminal]",
         [](const std::string& someRules) {
             // Has to be set before the rules run, because the expected titles end in its value,
             // and stays in scope until the titles have been checked.
             const testing::ScopedEnvironment stage("STAGE", "lab-3");
             WatchRun run;
             const WindowHandle first = run.desktop.add(u"xterm", u"ana@build: ~", u"XTerm");
             const WindowHandle second = addInProcess(run, 7001, u"xterm", u"ana@build: /src", u"XTerm");
             const WindowHandle other = run.desktop.add(u"gedit", u"notes", u"Gedit");
             runRules(run, someRules);
             // User and host are those of the machine running the test, so the expected text is
             // built from the same platform functions instead of a literal. For user "ana" on host
             // "build" it would be " [ana@build lab-3]".
             const std::u16string where =
                 u" [" + platform::userNameOfThisProcess() + u"@" + platform::hostNameOfThisMachine() + u" lab-3]";
             EXPECT_EQ(run.titleOf(first), u"ana@build: ~" + where);
             EXPECT_EQ(run.titleOf(second), u"ana@build: /src" + where);
             EXPECT_EQ(run.titleOf(other), u"notes");
         }},
        {"The X11 instance and role", "[Web terminal]",
         [](const std::string& someRules) {
             WatchRun run;
             // Two xterms of one title, told apart by -name only.
             const WindowHandle web = addX11(run, u"xterm", u"ssh", u"XTerm", u"web1", u"");
             const WindowHandle db = addX11(run, u"xterm", u"ssh", u"XTerm", u"db1", u"");
             const WindowHandle library = addX11(run, u"firefox", u"Library", u"firefox", u"Places", u"Organizer");
             const WindowHandle browser = addX11(run, u"firefox", u"Mozilla Firefox", u"firefox", u"Navigator", u"browser");
             runRules(run, someRules);
             EXPECT_EQ(run.titleOf(web), u"WEB ssh");
             EXPECT_EQ(run.titleOf(db), u"ssh");
             EXPECT_EQ(run.titleOf(library), u"Library");
             // The title reads "Library" before and after the run, so the title alone cannot show
             // that a rule took this window. The count does: it was set exactly once, to the text
             // it already had.
             EXPECT_EQ(run.desktop.window(library).titleChanges, 1);
             EXPECT_EQ(run.titleOf(browser), u"Mozilla Firefox");
         }},
        {"Windows a rule must not take", "[Browser]",
         [](const std::string& someRules) {
             {
                 // The inner block ends this desktop before the second one is made, so the run
                 // with the added rule starts with no renamed windows or records.
                 WatchRun run;
                 const WindowHandle work = run.desktop.add(u"firefox-esr", u"Tickets - Mozilla Firefox", u"firefox");
                 // Same executable and class as the window above; only the title, and the process,
                 // set it apart. If the exclusion failed, this one would get " [work]" as well.
                 const WindowHandle secret =
                     addInProcess(run, 7101, u"firefox-esr", u"Private Browsing - Mozilla Firefox", u"firefox");
                 runRules(run, someRules);
                 EXPECT_EQ(run.titleOf(work), u"Tickets - Mozilla Firefox [work]");
                 EXPECT_EQ(run.titleOf(secret), u"Private Browsing - Mozilla Firefox");
             }
             // A rule of every window after the example: the _default
             // exclusion keeps the password manager out of it too.
             WatchRun run;
             const WindowHandle keys = run.desktop.add(u"keepassxc", u"Passwords.kdbx - KeePassXC", u"keepassxc");
             const WindowHandle mail = run.desktop.add(u"thunderbird", u"Inbox", u"thunderbird");
             const WindowHandle work = run.desktop.add(u"firefox", u"Tickets - Mozilla Firefox", u"firefox");
             // Appended after the page's text so that it is the later rule, which the last check
             // depends on. The leading line break keeps its section header on a line of its own
             // however the block ends. With title=* and windows=all it would take all three
             // windows, so only the inherited exclusion can spare the password manager.
             runRules(run, someRules + "\n[Every window]\nmatch=wildcard\ntitle=*\nwindows=all\nsettitle=ALL %title%\n");
             EXPECT_EQ(run.titleOf(keys), u"Passwords.kdbx - KeePassXC");
             EXPECT_EQ(run.titleOf(mail), u"ALL Inbox");
             // Two rules take it: the later one's title stands, made of the application's own.
             EXPECT_EQ(run.titleOf(work), u"ALL Tickets - Mozilla Firefox");
         }},
        {"Taking titles apart", "[Remote desktops]",
         [](const std::string& someRules) {
             WatchRun run;
             // Twins by title: the command line tells them apart.
             const std::u16string rdp = u"localhost - Remote Desktop Connection";
             // The host is followed by another switch here, so the value has to end at the space:
             // "/v:prod-db /f" gives "RDP prod-db".
             const WindowHandle prod = addInProcess(run, 7201, u"mstsc.exe", rdp, u"TscShellContainerClass",
                                                    u"mstsc.exe /v:prod-db /f");
             // Here the host is the last thing on the command line, so the same rule must also
             // work with nothing after the value.
             const WindowHandle staging = addInProcess(run, 7205, u"mstsc.exe", rdp, u"TscShellContainerClass",
                                                       u"mstsc.exe /v:staging");
             // Has " - " twice, and only the last part may go: "Budget - 2027.docx - Word" becomes
             // "Budget - 2027.docx", not "Budget".
             const WindowHandle word = run.desktop.add(u"winword.exe", u"Budget - 2027.docx - Word", u"OpusApp");
             // Two pieces are kept and put in a new order: "admin" from before the "@" and "db1"
             // from after "prod-". The path is dropped, which gives "[PROD db1] admin".
             const WindowHandle shell = run.desktop.add(u"xterm", u"admin@prod-db1: ~/logs", u"XTerm");
             // The counterexample: same executable and class, but no "prod-" after the "@", so its
             // title has to stay as it is.
             const WindowHandle devShell = addInProcess(run, 7209, u"xterm", u"admin@dev: ~", u"XTerm");
             runRules(run, someRules);
             EXPECT_EQ(run.titleOf(prod), u"RDP prod-db");
             EXPECT_EQ(run.titleOf(staging), u"RDP staging");
             EXPECT_EQ(run.titleOf(word), u"Budget - 2027.docx");
             EXPECT_EQ(run.titleOf(shell), u"[PROD db1] admin");
             EXPECT_EQ(run.titleOf(devShell), u"admin@dev: ~");
         }},
        {"Recipes", "[Chrome pages]",
         [](const std::string& someRules) {
             WatchRun run;
             // The separator also stands inside the page's own title. Only the ending " - Google
             // Chrome" is cut, which leaves "Inbox (3) - Mail".
             const WindowHandle inbox = run.desktop.add(u"chrome", u"Inbox (3) - Mail - Google Chrome", u"Chrome");
             const WindowHandle tab = addInProcess(run, 7301, u"chrome", u"New Tab - Google Chrome", u"Chrome");
             // Nothing stands before the browser's name, so there is no page title to keep and the
             // window must not end up with an empty one.
             const WindowHandle bare = addInProcess(run, 7305, u"chrome", u"Google Chrome", u"Chrome");
             runRules(run, someRules);
             EXPECT_EQ(run.titleOf(inbox), u"Inbox (3) - Mail");
             EXPECT_EQ(run.titleOf(tab), u"New Tab");
             EXPECT_EQ(run.titleOf(bare), u"Google Chrome");
         }},
        {"Recipes", "[Editor documents]",
         [](const std::string& someRules) {
             WatchRun run;
             const WindowHandle notes = run.desktop.add(u"editor", u"Text Editor - [notes.txt]", u"Editor");
             // Brackets within brackets: the document runs from the first "[" to the last "]", so
             // "[a [draft].md]" gives "a [draft].md" and is not cut at the inner "]".
             const WindowHandle nested = addInProcess(run, 7401, u"editor", u"Text Editor - [a [draft].md]", u"Editor");
             const WindowHandle plain = addInProcess(run, 7405, u"editor", u"Text Editor", u"Editor");
             runRules(run, someRules);
             EXPECT_EQ(run.titleOf(notes), u"notes.txt - Text Editor");
             EXPECT_EQ(run.titleOf(nested), u"a [draft].md - Text Editor");
             EXPECT_EQ(run.titleOf(plain), u"Text Editor");
         }},
        {"Recipes", "[Capture: terminals]",
         [](const std::string& someRules) {
             WatchRun run;
             // Twins: numbered by process id, the same on every run.
             const WindowHandle later = addInProcess(run, 7509, u"xterm", u"bash", u"XTerm");
             // Added second but with the lower process id, 7503 against 7509. It must get number
             // 1, which shows that the order in which windows were added does not count.
             const WindowHandle earlier = addInProcess(run, 7503, u"xterm", u"bash", u"XTerm");
             // Shares its executable with the game window below and differs by class and title, so
             // a rule that looked at the executable alone would rename it too.
             const WindowHandle console = addInProcess(run, 7601, u"game.exe", u"Game log", u"ConsoleWindowClass");
             const WindowHandle game = addInProcess(run, 7605, u"game.exe", u"Game", u"GameWindow");
             runRules(run, someRules);
             EXPECT_EQ(run.titleOf(earlier), u"capture-term-1");
             EXPECT_EQ(run.titleOf(later), u"capture-term-2");
             EXPECT_EQ(run.titleOf(console), u"Game log");
             EXPECT_EQ(run.titleOf(game), u"capture-game (7605)");
             // Kept by /WATCH: the next document changes neither title nor number.
             WatchRun kept;
             const WindowHandle first = addInProcess(kept, 7703, u"xterm", u"bash", u"XTerm");
             const WindowHandle second = addInProcess(kept, 7709, u"xterm", u"bash", u"XTerm");
             kept.writeRules(someRules);
             // Both title changes are only scheduled here; they happen at one and two seconds of
             // the watch, so they have to be registered before watchLines is called.
             kept.desktop.at(std::chrono::seconds(1), [&] { kept.desktop.setTitleByApp(first, u"vim notes"); });
             kept.desktop.at(std::chrono::seconds(2), [&] { kept.desktop.setTitleByApp(second, u"top"); });
             kept.watchLines();
             // Asks for the title held during the watch. A keeper gives titles back when it stops,
             // so titleOf would show the application's own text here.
             EXPECT_EQ(kept.keptTitleOf(first), u"capture-term-1");
             EXPECT_EQ(kept.keptTitleOf(second), u"capture-term-2");
         }},
    };
}

// Compares page and cases in both directions: first that each block of a covered section has a
// case, then that each case still finds its block and passes on that block's text.
TEST(RuleRecipes, EveryExampleOfTheseSectionsIsRunAsThePageHasIt) {
    // With an empty page the first loop would have nothing to check, and the second would blame a
    // missing example instead of the page itself.
    ASSERT_FALSE(rulesPage().empty());
    const std::vector<testing::DocRuleBlock> blocks = testing::docRuleBlocks(rulesPage());
    const std::vector<RecipeCase> cases = recipeCases();
    for (const testing::DocRuleBlock& block : blocks) {
        if (!covered(block.heading)) continue;
        const bool tested = std::any_of(cases.begin(), cases.end(), [&](const RecipeCase& aCase) {
            return block.heading.starts_with(aCase.heading) && block.firstLine() == aCase.firstLine;
        });
        // An EXPECT, so one run names all the blocks that have no case.
        EXPECT_TRUE(tested) << "no case runs the example " << block.firstLine() << " of '" << block.heading << "'";
    }
    for (const RecipeCase& each : cases) {
        SCOPED_TRACE(each.heading + ": " + each.firstLine);
        const auto block = std::find_if(blocks.begin(), blocks.end(), [&](const testing::DocRuleBlock& aBlock) {
            return aBlock.heading.starts_with(each.heading) && aBlock.firstLine() == each.firstLine;
        });
        // Has to stop the test, since the next line dereferences the iterator. The cases after the
        // missing one are then not run.
        ASSERT_NE(block, blocks.end()) << "the page no longer has this example";
        each.play(block->text);
    }
}

// The password-manager note's advice, as its words give it: a rule that keeps
// the site's name in the title, and an exclusion of the windows a manager
// types into, leave those windows' titles for Auto-Type to match.
TEST(RuleRecipes, ThePasswordManagerNotesAdviceKeepsTheSitesTitle) {
    // The backticks belong to the searched text, so the page must show each key as a code span of
    // exactly this wording. The rule run below is written out separately and has to be kept in
    // step with these two strings.
    for (const std::string advice : {"`settitle=[work] %title%`", "`nottitle=*Login*`"}) {
        EXPECT_NE(rulesPage().find(advice), std::string::npos) << advice;
    }
    WatchRun run;
    const WindowHandle login = run.desktop.add(u"firefox", u"Bank - Login - Mozilla Firefox", u"firefox");
    const WindowHandle tickets = addInProcess(run, 7701, u"firefox", u"Tickets - Mozilla Firefox", u"firefox");
    // windows=all makes both windows candidates, so the login window keeps its title because of
    // nottitle and not because the rule stopped after one window. match=wildcard is what gives the
    // asterisks in *Login* their meaning.
    runRules(run, "[Work]\nmatch=wildcard\nexe=firefox\nwindows=all\nnottitle=*Login*\nsettitle=[work] %title%\n");
    EXPECT_EQ(run.titleOf(login), u"Bank - Login - Mozilla Firefox");
    EXPECT_EQ(run.titleOf(tickets), u"[work] Tickets - Mozilla Firefox");
}

}  // namespace
}  // namespace quelvane::rule_recipes_test
