// /RENAME against a real X server, bare and under openbox: two real xterms
// alike but for their arguments, a click (xdotool) on one, its section in the
// rule file beside the tool; with and without a keeper, and after the shell
// in the xterm sets a title of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/x11_session.h"

namespace quelvane::x11test::rename_end_to_end_test {
namespace {

using namespace std::chrono_literals;
using testing::BackgroundChild;
using testing::ChildResult;
using testing::splitLines;

const std::string kBanner = "Quelvane - Version 1.0 - retitles desktop windows by the rules in quelvane.ini";
const std::string kPrompt = "Click the window to pick; Escape or a right click cancels";
const std::string kShellTitle = "changed by the shell";

std::string contentsOf(const std::filesystem::path& aFile) {
    std::ifstream file(aFile, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Waits, at most 20 s, until aCondition holds; whether it did.
template <class Condition>
bool within20s(Condition aCondition) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!aCondition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// One xterm whose shell sets its own title once its flag file appears; its
// command line differs from a twin's only by that file's name.
class Xterm {
public:
    Xterm(const std::string& aDisplay, const std::filesystem::path& aFlag)
        : fFlag(aFlag),
          fErrors(aFlag.string() + ".errors"),
          fProcess({"sh", "-c", "exec xterm \"$@\" 2>\"$0\"", fErrors, "-T", "QvTwin", "-e", "sh", "-c",
                    "while [ ! -e \"$0\" ]; do sleep 0.05; done; printf '\\033]2;" + kShellTitle +
                        "\\007'; exec sleep 600",
                    aFlag.string()},
                   {{"DISPLAY", aDisplay}}) {}
    // What xterm wrote on standard error.
    std::string errors() const {
        std::ifstream file(fErrors);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    void letTheShellSetItsTitle() const { std::ofstream(fFlag).put('x'); }
    pid_t pid() const { return fProcess.pid(); }
    bool ended() { return fProcess.exitStatusIfEnded().has_value(); }

private:
    std::filesystem::path fFlag;
    std::string fErrors;
    BackgroundChild fProcess;
};

class RenameEndToEnd : public ::testing::TestWithParam<Manager> {
protected:
    RenameEndToEnd() : fDisplay(desktopFor(GetParam()).server.display()), fTool(fDisplay) {
        std::filesystem::permissions(fRuntime.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        fTool.writeRules(kOwnRules);
        // xterm as root cannot say why it did not start (a pseudo-terminal
        // taken by a busy machine's other tests, say): started again then.
        for (const char* name : {"flag-first", "flag-second"}) {
            std::unique_ptr<Xterm> xterm;
            std::string window;
            for (int attempt = 0; attempt < 3 && window.empty(); ++attempt) {
                xterm = std::make_unique<Xterm>(fDisplay, fRuntime.path() / name);
                EXPECT_TRUE(within20s([&] { return !(window = windowOf(*xterm)).empty() || xterm->ended(); }))
                    << "an xterm neither showed nor ended: " << xterm->errors();
            }
            EXPECT_FALSE(window.empty()) << "an xterm did not show: " << xterm->errors();
            fWindows.push_back(window);
            (fFirst ? fSecond : fFirst) = std::move(xterm);
        }
        if (GetParam() == Manager::openbox) {
            EXPECT_TRUE(waitForWindowManager(fDisplay, 2));
        }
        // Side by side, so that a click lands on the one it is meant for.
        if (fWindows.size() == 2 && !fWindows[1].empty()) {
            EXPECT_EQ(testing::runChild({"xdotool", "windowmove", "--sync", fWindows[1], "600", "400"}, {{"DISPLAY", fDisplay}})
                          .exitStatus,
                      0);
        }
    }

    testing::EnvironmentChanges environment() const {
        return {{"XDG_RUNTIME_DIR", fRuntime.path().string()}, {"XDG_CONFIG_HOME", fRuntime.path().string()}};
    }

    // The xterm's window id (xdotool's decimal one) once it is shown; empty before.
    std::string windowOf(const Xterm& anXterm) const {
        const ChildResult found = testing::runChild(
            {"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(anXterm.pid()), "--name", "^QvTwin$"},
            {{"DISPLAY", fDisplay}});
        const std::vector<std::string> ids = splitLines(found.output);
        return ids.size() == 1 ? ids.front() : "";
    }

    // The title as xprop reads it, in UTF-8 whatever the locale of the tests:
    // _NET_WM_NAME, else (an xterm that has set none) WM_NAME.
    std::string titleOf(const std::string& aWindow) const {
        const ChildResult read = testing::runChild({"xprop", "-notype", "-id", aWindow, "_NET_WM_NAME", "WM_NAME"},
                                                   {{"DISPLAY", fDisplay}, {"LC_ALL", "C.UTF-8"}});
        for (const std::string& line : splitLines(read.output)) {
            const std::size_t first = line.find('"');
            const std::size_t last = line.rfind('"');
            if (first != std::string::npos && last > first) return line.substr(first + 1, last - first - 1);
        }
        return "";
    }

    static std::string hex(const std::string& aWindow) {
        char digits[32];
        std::snprintf(digits, sizeof(digits), "0x%lx", std::stoul(aWindow));
        return digits;
    }

    // /RENAME aTitle, the window picked by xdotool's someActions.
    ChildResult renamePicked(const std::string& aTitle, const std::vector<std::string>& someActions) const {
        auto tool = fTool.start({"/RENAME", aTitle}, environment());
        EXPECT_EQ(tool->readLine(), kBanner);
        EXPECT_EQ(tool->readLine(), kPrompt);
        std::vector<std::string> command{"xdotool"};
        command.insert(command.end(), someActions.begin(), someActions.end());
        EXPECT_EQ(testing::runChild(command, {{"DISPLAY", fDisplay}}).exitStatus, 0);
        return tool->waitForExit();
    }

    std::vector<std::string> click(const std::string& aWindow) const {
        return {"mousemove", "--window", aWindow, "20", "20", "click", "1"};
    }

    const std::string kOwnRules = "; the user's own\n[Other]\nexe=nothing-like-it\nsettitle=x\n";
    std::string fDisplay;
    ToolCopy fTool;
    testing::TempDirectory fRuntime;
    std::unique_ptr<Xterm> fFirst, fSecond;
    std::vector<std::string> fWindows;
};

TEST_P(RenameEndToEnd, TheClickedTwinIsRenamedAndItsSectionTakesItAgainAfterTheShellSetsItsTitle) {
    ASSERT_EQ(fWindows.size(), 2u);
    const ChildResult renamed = renamePicked("Build shell", click(fWindows[1]));
    ASSERT_EQ(renamed.exitStatus, 0) << renamed.output;
    EXPECT_EQ(splitLines(renamed.output),
              (std::vector<std::string>{"-- Section [Build shell] written to " + fTool.ruleFile().string(),
                                        "Processing Build shell", "-- Success",
                                        "-- No keeper is running: a keeper (quelvane /WATCH, or quelvanew.exe on "
                                        "Windows) keeps this title from now on"}));
    EXPECT_EQ(titleOf(fWindows[1]), "Build shell");
    EXPECT_EQ(titleOf(fWindows[0]), "QvTwin");
    const std::string rules = contentsOf(fTool.ruleFile());
    EXPECT_TRUE(rules.starts_with(kOwnRules)) << rules;
    // Named by its own argument, the flag file's name, not by its title.
    EXPECT_NE(rules.find("\ncmdline=(^| )" ), std::string::npos) << rules;
    EXPECT_NE(rules.find("flag\\-second( |$)\n"), std::string::npos) << rules;
    EXPECT_EQ(rules.find("\ntitle="), std::string::npos) << rules;

    // The shell sets its own title; a plain run gives the window its name again, and the other one nothing.
    fSecond->letTheShellSetItsTitle();
    ASSERT_TRUE(within20s([&] { return titleOf(fWindows[1]) == kShellTitle; }));
    const ChildResult run = fTool.run({}, {}, environment());
    EXPECT_NE(run.output.find("Processing Build shell\n-- Success\n"), std::string::npos) << run.output;
    EXPECT_EQ(titleOf(fWindows[1]), "Build shell");
    EXPECT_EQ(titleOf(fWindows[0]), "QvTwin");
}

TEST_P(RenameEndToEnd, WithAKeeperTheTitleIsHeldAndAnEmptyTitleGivesTheShellsBack) {
    ASSERT_EQ(fWindows.size(), 2u);
    auto keeper = fTool.start({"/WATCH"}, environment());
    EXPECT_EQ(keeper->readLine(), kBanner);
    EXPECT_EQ(keeper->readLine(), "Finding windows...");
    EXPECT_EQ(keeper->readLine(), "Processing Other");
    EXPECT_EQ(keeper->readLine(), "** Could not find window for this section");

    const ChildResult renamed = fTool.run({"/RENAME", "/WINDOW", hex(fWindows[0]), "Held"}, {}, environment());
    ASSERT_EQ(renamed.exitStatus, 0) << renamed.output;
    EXPECT_NE(renamed.output.find("\n-- The running keeper reads the saved rule file and holds the window\n"),
              std::string::npos)
        << renamed.output;
    std::vector<std::string> lines;
    for (int i = 0; i < 5; ++i) lines.push_back(keeper->readLineWithin(20s).value_or("(none)"));
    EXPECT_EQ(lines, (std::vector<std::string>{"-- Reading the rule file again, as asked", "Processing Other",
                                                "** Could not find window for this section", "Processing Held",
                                                "-- Success - [xterm] 'QvTwin' -> 'Held'"}));
    EXPECT_EQ(titleOf(fWindows[0]), "Held");

    // The shell's own title is set back at once.
    fFirst->letTheShellSetItsTitle();
    EXPECT_EQ(keeper->readLineWithin(20s).value_or("(none)"), "Processing Held");
    EXPECT_EQ(keeper->readLineWithin(20s).value_or("(none)"), "-- Success - [xterm] '" + kShellTitle + "' -> 'Held'");
    EXPECT_EQ(titleOf(fWindows[0]), "Held");
    EXPECT_EQ(titleOf(fWindows[1]), "QvTwin");

    // Forgotten: the section goes, and the keeper gives the shell's title back.
    const ChildResult forgotten = fTool.run({"/RENAME", "/WINDOW", hex(fWindows[0]), ""}, {}, environment());
    EXPECT_EQ(forgotten.exitStatus, 0) << forgotten.output;
    EXPECT_EQ(contentsOf(fTool.ruleFile()), kOwnRules);
    EXPECT_TRUE(within20s([&] { return titleOf(fWindows[0]) == kShellTitle; })) << titleOf(fWindows[0]);
    keeper->signal(SIGTERM);
    EXPECT_EQ(keeper->waitForExit().exitStatus, 0);
}

TEST_P(RenameEndToEnd, EscapeCancelsWithNothingWrittenOrRenamed) {
    ASSERT_EQ(fWindows.size(), 2u);
    const ChildResult cancelled = renamePicked("Never", {"key", "Escape"});
    EXPECT_EQ(cancelled.exitStatus, 1);
    EXPECT_EQ(cancelled.output, "** Cancelled: no window picked\n");
    EXPECT_EQ(contentsOf(fTool.ruleFile()), kOwnRules);
    EXPECT_EQ(titleOf(fWindows[0]), "QvTwin");
    EXPECT_EQ(titleOf(fWindows[1]), "QvTwin");
}

TEST_P(RenameEndToEnd, TheActiveWindowIsTheOneWithTheFocusOrTheWindowManagersActiveOne) {
    ASSERT_EQ(fWindows.size(), 2u);
    // openbox names the active window; on a bare server the focus tells.
    const std::string how = GetParam() == Manager::openbox ? "windowactivate" : "windowfocus";
    ASSERT_EQ(testing::runChild({"xdotool", how, "--sync", fWindows[1]}, {{"DISPLAY", fDisplay}}).exitStatus, 0);
    const ChildResult renamed = fTool.run({"/RENAME", "/ACTIVE", "Focused"}, {}, environment());
    ASSERT_EQ(renamed.exitStatus, 0) << renamed.output;
    EXPECT_EQ(titleOf(fWindows[1]), "Focused");
    EXPECT_EQ(titleOf(fWindows[0]), "QvTwin");
}

// /RENAME without a title asks on the terminal: a real one, tmux's, typed into.
class TerminalPrompt {
public:
    TerminalPrompt(const std::string& aCommand, const testing::EnvironmentChanges& someEnvironment)
        : fName("qvrename" + std::to_string(::getpid()) + "x" + std::to_string(++fSessions)) {
        std::string environment;
        for (const auto& [name, value] : someEnvironment) {
            if (value) environment += name + "='" + *value + "' ";
        }
        const std::string script = "env " + environment + aCommand + "; echo \"status $?\"; sleep 600";
        EXPECT_EQ(testing::runChild({"tmux", "-u", "new-session", "-d", "-s", fName, "-x", "200", "-y", "20", script}).exitStatus, 0);
    }
    ~TerminalPrompt() { testing::runChild({"tmux", "kill-session", "-t", fName}); }
    TerminalPrompt(const TerminalPrompt&) = delete;
    TerminalPrompt& operator=(const TerminalPrompt&) = delete;

    std::string screen() const { return testing::runChild({"tmux", "capture-pane", "-p", "-t", fName}).output; }
    bool shows(const std::string& aText) const {
        return within20s([&] { return screen().find(aText) != std::string::npos; });
    }
    void keys(const std::vector<std::string>& someKeys) const {
        std::vector<std::string> command{"tmux", "send-keys", "-t", fName};
        command.insert(command.end(), someKeys.begin(), someKeys.end());
        EXPECT_EQ(testing::runChild(command).exitStatus, 0);
    }

private:
    static inline int fSessions = 0;
    std::string fName;
};

TEST_P(RenameEndToEnd, WithoutATitleTheTerminalAsksWithTheCurrentOneFilledIn) {
    ASSERT_EQ(fWindows.size(), 2u);
    const std::string command = (fTool.directory() / "quelvane").string() + " /RENAME /WINDOW " + hex(fWindows[0]);
    testing::EnvironmentChanges withDisplay = environment();
    withDisplay["DISPLAY"] = fDisplay;
    {
        // Typing replaces the title shown, as a selection; Enter confirms.
        const TerminalPrompt prompt(command, withDisplay);
        ASSERT_TRUE(prompt.shows("New title for [xterm] 'QvTwin' (empty: its own title back): QvTwin")) << prompt.screen();
        prompt.keys({"-l", "Typed \u00e9"});
        ASSERT_TRUE(prompt.shows(": Typed \u00e9")) << prompt.screen();
        prompt.keys({"Enter"});
        ASSERT_TRUE(prompt.shows("status 0")) << prompt.screen();
        EXPECT_EQ(titleOf(fWindows[0]), "Typed \u00e9");
    }
    {
        // The application's own title is filled in, not quelvane's; End keeps
        // it to edit, Backspace takes a character off.
        const TerminalPrompt prompt(command, withDisplay);
        ASSERT_TRUE(prompt.shows("New title for [xterm] 'QvTwin' (empty: its own title back): QvTwin")) << prompt.screen();
        prompt.keys({"End", "BSpace"});
        prompt.keys({"-l", "n, again"});
        prompt.keys({"Enter"});
        ASSERT_TRUE(prompt.shows("status 0")) << prompt.screen();
        EXPECT_EQ(titleOf(fWindows[0]), "QvTwin, again");
    }
    {
        // Escape cancels: nothing written, nothing renamed.
        const std::string before = contentsOf(fTool.ruleFile());
        const TerminalPrompt prompt(command, withDisplay);
        ASSERT_TRUE(prompt.shows("(empty: its own title back): QvTwin")) << prompt.screen();
        prompt.keys({"Escape"});
        ASSERT_TRUE(prompt.shows("status 1")) << prompt.screen();
        EXPECT_NE(prompt.screen().find("** Cancelled: nothing renamed"), std::string::npos) << prompt.screen();
        EXPECT_EQ(contentsOf(fTool.ruleFile()), before);
        EXPECT_EQ(titleOf(fWindows[0]), "QvTwin, again");
    }
    EXPECT_EQ(titleOf(fWindows[1]), "QvTwin");
}

// Without a terminal, the prompt is a window of quelvane's own.
TEST_P(RenameEndToEnd, WithoutATerminalAWindowAsksAndTakesTypingEnterAndEscape) {
    ASSERT_EQ(fWindows.size(), 2u);
    const auto promptWindow = [&] {
        std::string found;
        EXPECT_TRUE(within20s([&] {
            const std::vector<std::string> ids = splitLines(
                testing::runChild({"xdotool", "search", "--onlyvisible", "--name", "^quelvane - new title$"},
                                  {{"DISPLAY", fDisplay}})
                    .output);
            if (!ids.empty()) found = ids.front();
            return !found.empty();
        })) << "no prompt window";
        return found;
    };
    const auto xdotool = [&](std::vector<std::string> someArguments) {
        someArguments.insert(someArguments.begin(), "xdotool");
        EXPECT_EQ(testing::runChild(someArguments, {{"DISPLAY", fDisplay}}).exitStatus, 0);
    };
    // The characters typed get keys of their own first, as a keyboard that
    // has them: xdotool would otherwise bind each to a spare key for the
    // moment of its press and take it back, and a prompt reading the keyboard
    // map a moment late would read the key as it is again.
    ASSERT_EQ(testing::runChild({"xmodmap", "-e", "keycode any = eacute", "-e", "keycode any = U4E2D"},
                                {{"DISPLAY", fDisplay}})
                  .exitStatus,
              0);
    {
        auto tool = fTool.start({"/RENAME", "/WINDOW", hex(fWindows[0])}, environment());
        const std::string prompt = promptWindow();
        ASSERT_FALSE(prompt.empty());
        // Typed over the title filled in and selected, in any script.
        xdotool({"type", "--window", prompt, "Typed \u00e9\u4e2d"});
        // The window goes with the key's press: its release finds none, which xdotool reports.
        testing::runChild({"xdotool", "key", "--window", prompt, "Return"}, {{"DISPLAY", fDisplay}});
        const ChildResult done = tool->waitForExit();
        EXPECT_EQ(done.exitStatus, 0) << done.output << done.errors;
        EXPECT_EQ(titleOf(fWindows[0]), "Typed \u00e9\u4e2d");
    }
    {
        const std::string before = contentsOf(fTool.ruleFile());
        auto tool = fTool.start({"/RENAME", "/WINDOW", hex(fWindows[1])}, environment());
        const std::string prompt = promptWindow();
        ASSERT_FALSE(prompt.empty());
        xdotool({"type", "--window", prompt, "Never"});
        testing::runChild({"xdotool", "key", "--window", prompt, "Escape"}, {{"DISPLAY", fDisplay}});
        const ChildResult done = tool->waitForExit();
        EXPECT_EQ(done.exitStatus, 1);
        EXPECT_NE(done.output.find("** Cancelled: nothing renamed"), std::string::npos) << done.output;
        EXPECT_EQ(contentsOf(fTool.ruleFile()), before);
        EXPECT_EQ(titleOf(fWindows[1]), "QvTwin");
    }
    if (GetParam() == Manager::openbox) {
        // Closed through the window manager: cancelled too.
        auto tool = fTool.start({"/RENAME", "/WINDOW", hex(fWindows[1])}, environment());
        ASSERT_FALSE(promptWindow().empty());
        EXPECT_EQ(testing::runChild({"wmctrl", "-c", "quelvane - new title"}, {{"DISPLAY", fDisplay}}).exitStatus, 0);
        EXPECT_EQ(tool->waitForExit().exitStatus, 1);
        EXPECT_EQ(titleOf(fWindows[1]), "QvTwin");
    }
}

// The prompt window pastes: Ctrl+V the clipboard, the middle button the
// primary selection, each held by a client of its own (the test client) and
// read as UTF-8; typing goes on after a paste, and Enter takes it all.
TEST_P(RenameEndToEnd, ThePromptWindowPastesTheClipboardAndThePrimarySelectionBesideTyping) {
    ASSERT_EQ(fWindows.size(), 2u);
    TestClient owner(fDisplay, {});
    ASSERT_EQ(owner.send("select CLIPBOARD Pasted \u00e9\u4e2d"), "ok");
    ASSERT_EQ(owner.send("select PRIMARY from the primary \U0001F600"), "ok");
    std::string prompt;
    auto tool = fTool.start({"/RENAME", "/WINDOW", hex(fWindows[0])}, environment());
    ASSERT_TRUE(within20s([&] {
        const std::vector<std::string> ids = splitLines(
            testing::runChild({"xdotool", "search", "--onlyvisible", "--name", "^quelvane - new title$"},
                              {{"DISPLAY", fDisplay}})
                .output);
        if (!ids.empty()) prompt = ids.front();
        return !prompt.empty();
    })) << "no prompt window";
    const auto xdotool = [&](std::vector<std::string> someArguments) {
        someArguments.insert(someArguments.begin(), "xdotool");
        EXPECT_EQ(testing::runChild(someArguments, {{"DISPLAY", fDisplay}}).exitStatus, 0);
    };
    // Each paste is waited for: the owner has answered, and the prompt gets
    // its answer before any key sent after.
    const auto served = [&](int aCount) {
        return within20s([&] { return owner.send("served") == std::to_string(aCount); });
    };
    // The title filled in is selected: the paste replaces it.
    xdotool({"key", "--window", prompt, "ctrl+v"});
    ASSERT_TRUE(served(1)) << "the clipboard was never asked for";
    xdotool({"type", "--window", prompt, " & "});
    xdotool({"mousemove", "--window", prompt, "30", "30", "click", "2"});
    ASSERT_TRUE(served(2)) << "the primary selection was never asked for";
    xdotool({"type", "--window", prompt, "!"});
    testing::runChild({"xdotool", "key", "--window", prompt, "Return"}, {{"DISPLAY", fDisplay}});
    const ChildResult done = tool->waitForExit();
    EXPECT_EQ(done.exitStatus, 0) << done.output << done.errors;
    EXPECT_EQ(titleOf(fWindows[0]), "Pasted \u00e9\u4e2d & from the primary \U0001F600!");
    EXPECT_EQ(titleOf(fWindows[1]), "QvTwin");
}

INSTANTIATE_TEST_SUITE_P(Desktops, RenameEndToEnd, ::testing::Values(Manager::none, Manager::openbox),
                         [](const ::testing::TestParamInfo<Manager>& anInfo) { return managerName(anInfo.param); });

}  // namespace
}  // namespace quelvane::x11test::rename_end_to_end_test
