// The application's own title, remembered on the X11 window by the real
// quelvane: plain runs repeated, a keeper killed hard and started again,
// /STOP and a save that gives titles back, /RESTORE, and hidden=skip choosing
// the mapped client of an executable over its unmapped helper.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/output_lines.h"
#include "tests/support/temp_directory.h"
#include "tests/x11/x11_session.h"

namespace quelvane::x11test::title_records_end_to_end_test {
namespace {

using namespace std::chrono_literals;
using testing::BackgroundChild;
using testing::ChildResult;
using testing::splitLines;

// Follows window titles through separate runs of quelvane: one run writes a title, and later ones
// must still know the application's own and be able to give it back. The fixture gives each test
// its own X server, tool copy and runtime directory, and hands the same environment to plain runs
// and to the keeper. A test makes its client windows and rules first, then starts the keeper,
// whose opening lines have to be read before its later output can be compared. Titles are read
// through xprop, independently of what the tool prints.
constexpr const char* kBanner = "Quelvane - Version 1.0 - retitles desktop windows by the rules in quelvane.ini";

class X11TitleRecords : public ::testing::Test {
protected:
    X11TitleRecords() : fTool(fServer.display()) {
        // Owner-only access is what the XDG specification asks of a runtime directory.
        std::filesystem::permissions(fRuntime.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    }

    // Keeps the runs away from the runtime directory of the user's own session, where another
    // keeper might be at work.
    testing::EnvironmentChanges environment() const { return {{"XDG_RUNTIME_DIR", fRuntime.path().string()}}; }
    ChildResult run(const std::vector<std::string>& someArguments = {}) const {
        return fTool.run(someArguments, {}, environment());
    }
    // Keeps the quotes xprop prints, so expected values carry them too: the title PROD 3 is
    // compared as "PROD 3" with its quotes.
    std::string title(const std::string& aWindow) const { return xpropValue(fServer.display(), aWindow, "_NET_WM_NAME"); }

    // Waits, at most 20 s, until aWindow's title is aTitle (as xprop shows it).
    bool titleBecomes(const std::string& aWindow, const std::string& aTitle) const {
        // Polls because another process changes the title at a time of its own. The steady clock
        // is not moved by changes to the system time.
        for (const auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(20ms)) {
            if (title(aWindow) == aTitle) return true;
        }
        return false;
    }

    // A rule that finds its window prints two lines, "Processing" and "-- Success", so one such
    // rule needs 2 here and two rules need 4. Once they are read the first titles are written; a
    // line left unread would turn up in the caller's next comparison.
    std::unique_ptr<BackgroundChild> startKeeper(std::size_t aFirstPassLines) const {
        auto keeper = fTool.start({"/WATCH"}, environment());
        EXPECT_EQ(keeper->readLine(), kBanner);
        EXPECT_EQ(keeper->readLine(), "Finding windows...");
        for (std::size_t i = 0; i < aFirstPassLines; ++i) EXPECT_TRUE(keeper->readLineWithin(20s));
        return keeper;
    }

    // fServer must stay before fTool: members are built in this order, and fTool takes its display
    // from fServer.
    XvfbServer fServer;
    ToolCopy fTool;
    testing::TempDirectory fRuntime;
};

// Standard output closed early, as `quelvane | head -n 3` closes it after
// "Processing Db": whether the run ends before or after the success line,
// the next run writes the application's title once, and /RESTORE gives it back.
TEST_F(X11TitleRecords, AnOutputClosedEarlyLosesNoApplicationsTitle) {
    TestClient client(fServer.display(), {"title=prod-db: ~\tclass=QvDb"});
    const std::string& db = client.window(0);
    fTool.writeRules("[Db]\nclass=QvDb\nsettitle=[PROD] %title%\n");
    const std::string tool = (fTool.directory() / "quelvane").string();
    for (int time = 0; time < 3; ++time) {
        const ChildResult cut = testing::runChild({"sh", "-c", "\"$0\" | head -n 3", tool},
                                                  {{"DISPLAY", fServer.display()}, {"XDG_RUNTIME_DIR", fRuntime.path().string()}});
        EXPECT_EQ(splitLines(cut.output), (std::vector<std::string>{kBanner, "Finding windows...", "Processing Db"}));
        EXPECT_EQ(title(db), "\"[PROD] prod-db: ~\"") << "run " << time + 1;
    }
    EXPECT_EQ(splitLines(run({"/RESTORE"}).output),
              (std::vector<std::string>{kBanner, "Finding windows...",
                                        "-- Given back: [x11_test_client] '[PROD] prod-db: ~' -> 'prod-db: ~'"}));
    EXPECT_EQ(title(db), "\"prod-db: ~\"");
}

// A keeper whose standard output is a pipe nobody reads blocks writing the
// success line of a rename, and is killed there (kill -9): the title it
// wrote already has its record, so the next run does not take it for the
// application's.
TEST_F(X11TitleRecords, AKeeperKilledWhileBlockedOnItsSuccessLineLosesNothing) {
    TestClient client(fServer.display(), {"title=prod-db: ~\tclass=QvDb"});
    const std::string& db = client.window(0);
    // A pipe of two pages: the line that does not fit the first takes the
    // second, and the next line then waits until the pipe has a free page.
    // The filler sections make "Processing Db" that line, so the keeper waits
    // on the success line that follows the rename.
    const testing::TempDirectory pipeDirectory;
    const std::filesystem::path fifo = pipeDirectory.path() / "out";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const long page = sysconf(_SC_PAGESIZE);
    ASSERT_EQ(fcntl(reader, F_SETPIPE_SZ, static_cast<int>(2 * page)), 2 * page);
    const std::string notFound = "** Could not find window for this section\n";
    std::size_t before = std::string(kBanner).size() + 1 + std::string("Finding windows...\n").size();
    std::string rules;
    const std::size_t target = static_cast<std::size_t>(page) - 6;  // "Processing Db\n" (14 bytes) does not fit after it
    for (int filler = 0; before < target; ++filler) {
        const std::size_t fixed = std::string("Processing F123\n").size() + notFound.size();
        const std::size_t name = std::min<std::size_t>(200, target - before > fixed ? target - before - fixed : 0);
        const std::string section = "F" + std::string(name, 'x') + std::to_string(100 + filler);
        rules += "[" + section + "]\ntitle=QvNowhere\nsettitle=x\n";
        before += std::string("Processing ").size() + section.size() + 1 + notFound.size();
    }
    ASSERT_LE(before, static_cast<std::size_t>(page));
    ASSERT_GT(before + std::string("Processing Db\n").size(), static_cast<std::size_t>(page));
    fTool.writeRules(rules + "[Db]\nclass=QvDb\nsettitle=[PROD] %title%\n");
    const std::string tool = (fTool.directory() / "quelvane").string();
    BackgroundChild keeper({"sh", "-c", "exec \"$0\" /WATCH >\"$1\"", tool, fifo.string()},
                           {{"DISPLAY", fServer.display()}, {"XDG_RUNTIME_DIR", fRuntime.path().string()}});
    if (!titleBecomes(db, "\"[PROD] prod-db: ~\"")) {
        std::string written(static_cast<std::size_t>(2 * page), '\0');
        const ssize_t got = read(reader, written.data(), written.size());
        written.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        FAIL() << "not renamed; the keeper wrote " << written.size() << " bytes (" << before
               << " expected before \"Processing Db\"), ending: " << written.substr(written.size() > 300 ? written.size() - 300 : 0);
    }
    // Waiting on the success line: all before it, and "Processing Db", are in the pipe.
    int unread = 0;
    for (const auto end = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < end &&
         (ioctl(reader, FIONREAD, &unread) != 0 || static_cast<std::size_t>(unread) < before + 14);
         std::this_thread::sleep_for(20ms)) {
    }
    EXPECT_EQ(static_cast<std::size_t>(unread), before + std::string("Processing Db\n").size());
    EXPECT_EQ(keeper.exitStatusIfEnded(), std::nullopt);
    keeper.signal(SIGKILL);
    EXPECT_EQ(keeper.waitForExit().exitStatus, 128 + SIGKILL);
    close(reader);
    fTool.writeRules("[Db]\nclass=QvDb\nsettitle=[PROD] %title%\n");
    EXPECT_EQ(splitLines(run().output),
              (std::vector<std::string>{kBanner, "Finding windows...", "Processing Db", "-- Success"}));
    EXPECT_EQ(title(db), "\"[PROD] prod-db: ~\"");
    EXPECT_EQ(splitLines(run({"/RESTORE"}).output),
              (std::vector<std::string>{kBanner, "Finding windows...",
                                        "-- Given back: [x11_test_client] '[PROD] prod-db: ~' -> 'prod-db: ~'"}));
}

// X11 allows titles far longer than 32,767 units: the application's whole
// title is on the record, and /RESTORE gives it back whole.
TEST_F(X11TitleRecords, ALongTitleIsGivenBackWhole) {
    std::string longTitle = "QvLong ";
    for (int i = 0; longTitle.size() < 40000; ++i) longTitle += std::to_string(i) + " ";
    longTitle += "END";
    TestClient client(fServer.display(), {"title=" + longTitle + "\tclass=QvLong"});
    const std::string& window = client.window(0);
    const auto wholeTitle = [&] {
        const ChildResult read = testing::runChild({"xprop", "-len", "1000000", "-id", window, "_NET_WM_NAME"},
                                                   {{"DISPLAY", fServer.display()}, {"LC_ALL", "C.UTF-8"}});
        const std::size_t equals = read.output.find(" = \"");
        return equals == std::string::npos ? std::string() : read.output.substr(equals + 4, read.output.rfind('"') - equals - 4);
    };
    ASSERT_EQ(wholeTitle(), longTitle);
    fTool.writeRules("[Long]\nclass=QvLong\nsettitle=[X] %title%\n");
    EXPECT_EQ(splitLines(run().output), (std::vector<std::string>{kBanner, "Finding windows...", "Processing Long", "-- Success"}));
    EXPECT_EQ(wholeTitle(), "[X] " + longTitle);
    run();
    EXPECT_EQ(wholeTitle(), "[X] " + longTitle) << "a run repeated changes nothing";
    const ChildResult restored = run({"/RESTORE"});
    EXPECT_EQ(restored.exitStatus, 0);
    EXPECT_EQ(wholeTitle(), longTitle);
}

TEST_F(X11TitleRecords, PlainRunsRepeatedAndAKeeperKilledHardNeverCompound) {
    TestClient client(fServer.display(), {"title=PROD 3\tclass=QvShell"});
    const std::string& shell = client.window(0);
    // %title% must stand for the application's own title. Filled with the shown one, the second
    // run would give "[X] [X] PROD 3".
    fTool.writeRules("[Shell]\nclass=QvShell\nsettitle=[X] %title%\n");
    for (int time = 0; time < 2; ++time) {
        EXPECT_EQ(splitLines(run().output), (std::vector<std::string>{kBanner, "Finding windows...", "Processing Shell",
                                                                       "-- Success"}));
        EXPECT_EQ(title(shell), "\"[X] PROD 3\"") << "run " << time + 1;
    }
    {
        const auto killed = startKeeper(2);
        // SIGKILL cannot be caught, so the keeper gets no chance to give titles back, and the next
        // one has to cope with what it left.
        killed->signal(SIGKILL);
        EXPECT_EQ(killed->waitForExit().exitStatus, 128 + SIGKILL);
    }
    EXPECT_EQ(title(shell), "\"[X] PROD 3\"") << "a keeper killed gives nothing back";
    const auto keeper = startKeeper(2);
    EXPECT_EQ(title(shell), "\"[X] PROD 3\"");
    EXPECT_EQ(run({"/STOP"}).exitStatus, 0);
    EXPECT_EQ(keeper->waitForExit().exitStatus, 0);
    EXPECT_EQ(title(shell), "\"PROD 3\"") << "given back as the keeper ended";
    // The record has to go together with the title, or a later run would take the window for one
    // still renamed.
    EXPECT_EQ(xpropValue(fServer.display(), shell, "_QUELVANE_TITLE_RECORD"), "") << "nothing left to give back";
}

TEST_F(X11TitleRecords, ASaveRemovingARuleGivesItsWindowBack) {
    TestClient client(fServer.display(), {"title=Clock 12:00\tclass=QvClock", "title=Inbox\tclass=QvMail"});
    const std::string &clock = client.window(0), &mail = client.window(1);
    fTool.writeRules("[Clock]\nclass=QvClock\nsettitle=Clock!\n[Mail]\nclass=QvMail\nsettitle=MAIL\n");
    const auto keeper = startKeeper(4);
    EXPECT_EQ(title(clock), "\"Clock!\"");
    fTool.writeRules("[Mail]\nclass=QvMail\nsettitle=MAIL\n[Absent]\nclass=QvAbsent\nsettitle=x\n");
    // The unchanged Mail rule is neither counted nor processed again: the next line is already
    // that of the added rule.
    EXPECT_EQ(keeper->readLineWithin(20s), "-- Read the saved rule file: 1 rule added, 1 removed");
    EXPECT_EQ(keeper->readLineWithin(20s), "Processing Absent");
    EXPECT_TRUE(titleBecomes(clock, "\"Clock 12:00\""));
    EXPECT_EQ(title(mail), "\"MAIL\"");
    // The title is read straight after this, without polling, so it has to be back by the time
    // /STOP returns.
    EXPECT_EQ(run({"/STOP"}).exitStatus, 0);
    EXPECT_EQ(title(mail), "\"Inbox\"");
}

TEST_F(X11TitleRecords, RestoreGivesBackWhatAPlainRunWrote) {
    TestClient client(fServer.display(), {"title=Clock 12:00\tclass=QvClock", "title=Other\tclass=QvOther"});
    const std::string& clock = client.window(0);
    fTool.writeRules("[Clock]\nclass=QvClock\nsettitle=Clock!\n");
    run();
    EXPECT_EQ(title(clock), "\"Clock!\"");
    EXPECT_EQ(splitLines(run({"/RESTORE"}).output),
              (std::vector<std::string>{kBanner, "Finding windows...", "-- Given back: [x11_test_client] 'Clock!' -> 'Clock 12:00'"}));
    EXPECT_EQ(title(clock), "\"Clock 12:00\"");
    // The lower-case spelling must work too, and a second restore finds nothing left to give back.
    EXPECT_EQ(splitLines(run({"/restore"}).output),
              (std::vector<std::string>{kBanner, "Finding windows...", "-- No window shows a title quelvane wrote"}));
}

// A keeper would take the titles straight back: /RESTORE pauses it, and a
// /WATCH started again resumes it.
TEST_F(X11TitleRecords, RestoreWithAKeeperRunningPausesItAndWatchResumesIt) {
    TestClient client(fServer.display(), {"title=Clock 12:00\tclass=QvClock"});
    const std::string& clock = client.window(0);
    fTool.writeRules("[Clock]\nclass=QvClock\nsettitle=Clock!\n");
    const auto keeper = startKeeper(2);
    EXPECT_EQ(title(clock), "\"Clock!\"");

    const ChildResult restored = run({"/RESTORE"});
    EXPECT_EQ(restored.exitStatus, 0);
    const std::vector<std::string> said = splitLines(restored.output);
    ASSERT_GE(said.size(), 2u) << restored.output;
    // Stands where "Finding windows..." comes in a run without a keeper, right after the banner.
    EXPECT_EQ(said.at(1),
              "-- The keeper was paused: it gives its titles back and keeps none until resumed (quelvane /WATCH or its "
              "menu's Resume resumes it)");
    EXPECT_EQ(keeper->readLineWithin(20s), "-- Paused: no title is kept until resumed");
    EXPECT_TRUE(titleBecomes(clock, "\"Clock 12:00\""));
    // Paused, it keeps nothing.
    ASSERT_EQ(client.send("title " + clock + " Clock 12:01"), "ok");
    // Silence is the expected result, so this waits the full 500 ms whenever the test passes.
    EXPECT_EQ(keeper->readLineWithin(500ms), std::nullopt);
    EXPECT_EQ(title(clock), "\"Clock 12:01\"");

    // With a keeper already running, this /WATCH must end by itself, or run() would wait for it
    // without end.
    const ChildResult again = run({"/WATCH"});
    EXPECT_EQ(again.exitStatus, 0);
    EXPECT_EQ(keeper->readLineWithin(20s), "-- Resumed");
    EXPECT_TRUE(titleBecomes(clock, "\"Clock!\""));
    EXPECT_EQ(run({"/STOP"}).exitStatus, 0);
    EXPECT_EQ(keeper->waitForExit().exitStatus, 0);
    // What is given back is 12:01, set by the application during the pause, not the 12:00 the
    // keeper first saw.
    EXPECT_EQ(title(clock), "\"Clock 12:01\"");
}

// One executable, an unmapped helper first in the list and the mapped editor:
// hidden=skip renames the editor, and /JSON says which is shown.
TEST_F(X11TitleRecords, HiddenSkipTakesTheMappedClient) {
    TestClient client(fServer.display(), {"title=A helper\tclass=QvPad\tunmapped", "title=B editor\tclass=QvPad"});
    const std::string &helper = client.window(0), &editor = client.window(1);
    fTool.writeRules("[Pad]\nclass=QvPad\nhidden=skip\nsettitle=Pad\n");
    run();
    EXPECT_EQ(title(editor), "\"Pad\"");
    EXPECT_EQ(title(helper), "\"A helper\"");
    const std::string json = run({"/JSON"}).output;
    // Cuts the JSON from the window's handle to the next closing brace. An unknown window gives an
    // empty string, in which neither value of "visible" is found.
    const auto entryOf = [&](const std::string& aWindow) {
        const std::size_t start = json.find("\"handle\": \"" + aWindow + "\"");
        return start == std::string::npos ? std::string() : json.substr(start, json.find('}', start) - start);
    };
    EXPECT_NE(entryOf(helper).find("\"visible\": false"), std::string::npos) << json;
    EXPECT_NE(entryOf(editor).find("\"visible\": true"), std::string::npos) << json;

    // In /WATCH the helper, once mapped, is taken by a rule of every shown window; unmapped, given back.
    fTool.writeRules("[Pad]\nclass=QvPad\nhidden=skip\nwindows=all\nsettitle=Pad %n%\n");
    // The helper is still unmapped, so the first pass prints two lines for the editor alone. The
    // helper gets number 2 once it is mapped, although it comes first in the list.
    const auto keeper = startKeeper(2);
    ASSERT_EQ(client.send("map " + helper), "ok");
    EXPECT_EQ(keeper->readLineWithin(20s), "Processing Pad");
    EXPECT_TRUE(titleBecomes(helper, "\"Pad 2\""));
    ASSERT_EQ(client.send("unmap " + helper), "ok");
    EXPECT_TRUE(titleBecomes(helper, "\"A helper\""));
    EXPECT_EQ(run({"/STOP"}).exitStatus, 0);
}

}  // namespace
}  // namespace quelvane::x11test::title_records_end_to_end_test
