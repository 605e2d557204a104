// Real X clients alike in executable, title and class, started with different
// arguments: rules on the command line tell them apart and name them from it,
// a plain run and a keeper alike, and /JSON shows how each was started.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/output_lines.h"
#include "tests/x11/x11_session.h"

namespace quelvane::x11test::cmdline_regex_end_to_end_test {
namespace {

using namespace std::chrono_literals;
using testing::ChildResult;
using testing::runChild;
using testing::splitLines;

XvfbServer& server() {
    static XvfbServer instance;
    return instance;
}

// A client's spec: one window titled QvSsh of class QvTerm; the instance part
// of its class is in its arguments alone as far as the rules see.
std::string sshSpec(const std::string& aHost) { return "title=QvSsh\tclass=QvTerm\tinstance=" + aHost; }

const std::string kRules =
    "[Servers]\nmatch=regex\nexe=^x11_test_client$\ncmdline=instance=(?P<host>\\w+)$\nwindows=all\n"
    "settitle=ssh %host%\n";

TEST(CmdlineRegexEndToEnd, ClientsStartedWithDifferentArgumentsAreToldApart) {
    const std::string& display = server().display();
    std::vector<std::unique_ptr<TestClient>> clients;
    for (const std::string host : {"prod", "staging", "dev"}) {
        clients.push_back(std::make_unique<TestClient>(display, std::vector<std::string>{sshSpec(host)}));
    }
    const ToolCopy tool(display);

    // /LIST is as it was: twins are not listed, and no command line shows.
    const ChildResult listed = tool.run({"/LIST"});
    ASSERT_EQ(listed.exitStatus, 0) << listed.errors;
    EXPECT_EQ(listed.output.find("QvSsh"), std::string::npos) << listed.output;

    // /JSON: each window with its client's arguments, joined by spaces.
    const ChildResult json = tool.run({"/JSON"});
    ASSERT_EQ(json.exitStatus, 0) << json.errors;
    const std::filesystem::path file = tool.directory() / "window-list.json";
    std::ofstream(file, std::ios::binary) << json.output;
    const ChildResult checked = runChild({"python3", CHECK_WINDOW_LIST_JSON, "--cmdline", file.string()});
    ASSERT_EQ(checked.exitStatus, 0) << checked.errors << json.output;
    const std::vector<std::string> lines = splitLines(checked.output);
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const std::string host = i == 0 ? "prod" : i == 1 ? "staging" : "dev";
        const std::string expectedEnd = "\tambiguous\t" + std::string(X11_TEST_CLIENT_BINARY) + " " + sshSpec(host) + "\tnull\ttrue";
        const std::string start = clients[i]->window(0) + "\t";
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& aLine) { return aLine.starts_with(start); });
        ASSERT_NE(line, lines.end()) << checked.output;
        EXPECT_TRUE(line->ends_with(expectedEnd)) << *line;
    }

    // A plain run names each from its own arguments.
    tool.writeRules(kRules);
    const ChildResult renamed = tool.run({});
    ASSERT_EQ(renamed.exitStatus, 0) << renamed.errors;
    EXPECT_TRUE(renamed.output.ends_with("Processing Servers\n-- Success\n-- Success\n-- Success\n")) << renamed.output;
    EXPECT_EQ(xpropValue(display, clients[0]->window(0), "_NET_WM_NAME"), "\"ssh prod\"");
    EXPECT_EQ(xpropValue(display, clients[1]->window(0), "_NET_WM_NAME"), "\"ssh staging\"");
    EXPECT_EQ(xpropValue(display, clients[2]->window(0), "_NET_WM_NAME"), "\"ssh dev\"");

    // The keeper holds them, and names a client started later from its arguments.
    const auto keeper = tool.start({"/WATCH"});
    EXPECT_TRUE(keeper->readLine().starts_with("Quelvane - Version 1.0"));
    EXPECT_EQ(keeper->readLine(), "Finding windows...");
    EXPECT_EQ(keeper->readLine(), "Processing Servers");
    // Each line names its window: twins in the catalogue's order, whatever that is.
    std::vector<std::string> named;
    for (int i = 0; i < 3; ++i) named.push_back(keeper->readLine());
    std::sort(named.begin(), named.end());
    const std::string success = "-- Success - [x11_test_client] 'QvSsh' -> 'ssh ";
    EXPECT_EQ(named, (std::vector<std::string>{success + "dev'", success + "prod'", success + "staging'"}));
    const TestClient later(display, {sshSpec("later")});
    EXPECT_EQ(keeper->readLineWithin(10s).value_or("(none)"), "Processing Servers");
    EXPECT_EQ(keeper->readLineWithin(10s).value_or("(none)"), success + "later'");
    EXPECT_EQ(xpropValue(display, later.window(0), "_NET_WM_NAME"), "\"ssh later\"");
    keeper->signal(SIGTERM);
    EXPECT_EQ(keeper->waitForExit().exitStatus, 0);
}

// A rule of the first window whose command line picks out one twin takes it
// in a plain run, in /CHECK and in the keeper alike; /LIST counts the twins
// it leaves out on standard error, its standard output the list alone.
TEST(CmdlineRegexEndToEnd, ARuleOfTheFirstWindowTakesTheTwinOnlyItsCommandLineMatches) {
    const std::string& display = server().display();
    std::vector<std::unique_ptr<TestClient>> clients;
    for (const std::string host : {"prod", "staging", "dev"}) {
        clients.push_back(std::make_unique<TestClient>(display, std::vector<std::string>{sshSpec(host)}));
    }
    const ToolCopy tool(display);
    const ChildResult listed = tool.run({"/LIST"});
    ASSERT_EQ(listed.exitStatus, 0) << listed.errors;
    EXPECT_EQ(listed.output.find("QvSsh"), std::string::npos) << listed.output;
    EXPECT_EQ(listed.output.find("windows alike"), std::string::npos) << listed.output;
    EXPECT_NE(listed.errors.find(" windows alike (the same executable, title and class) are left out; quelvane /JSON lists them"),
              std::string::npos)
        << listed.errors;

    tool.writeRules("[Staging]\nmatch=regex\ncmdline=instance=staging$\nsettitle=STAGING\n"
                    "[Later]\nmatch=regex\ncmdline=instance=later$\nsettitle=LATER\n");
    const ChildResult check = tool.run({"/CHECK"});
    EXPECT_EQ(check.exitStatus, 0) << check.output;
    const std::string wouldRename = "-- Would rename [x11_test_client] - QvSsh - {QvTerm} (process ";
    const std::size_t at = check.output.find(wouldRename);
    ASSERT_NE(at, std::string::npos) << check.output;
    // The command line as /LIST shows texts: its TABs escaped.
    EXPECT_NE(check.output.find("title=QvSsh\\tclass=QvTerm\\tinstance=staging) to 'STAGING'", at), std::string::npos)
        << check.output;
    EXPECT_EQ(check.output.find(wouldRename, at + 1), std::string::npos) << "one window alone: " << check.output;

    const ChildResult renamed = tool.run({});
    ASSERT_EQ(renamed.exitStatus, 0) << renamed.errors;
    EXPECT_TRUE(renamed.output.ends_with("Processing Staging\n-- Success\nProcessing Later\n"
                                         "** Could not find window for this section\n"))
        << renamed.output;
    EXPECT_EQ(xpropValue(display, clients[0]->window(0), "_NET_WM_NAME"), "\"QvSsh\"");
    EXPECT_EQ(xpropValue(display, clients[1]->window(0), "_NET_WM_NAME"), "\"STAGING\"");
    EXPECT_EQ(xpropValue(display, clients[2]->window(0), "_NET_WM_NAME"), "\"QvSsh\"");

    // The keeper takes a twin that opens later as the run would.
    const auto keeper = tool.start({"/WATCH"});
    for (const std::string expected : {"Finding windows...", "Processing Staging"}) {
        std::string line = keeper->readLine();
        while (line != expected && line.starts_with("Quelvane")) line = keeper->readLine();
        EXPECT_EQ(line, expected);
    }
    EXPECT_EQ(keeper->readLine(), "-- Success - [x11_test_client] 'QvSsh' -> 'STAGING'");
    EXPECT_EQ(keeper->readLine(), "Processing Later");
    EXPECT_EQ(keeper->readLine(), "** Could not find window for this section");
    const TestClient later(display, {sshSpec("later")});
    EXPECT_EQ(keeper->readLineWithin(10s).value_or("(none)"), "Processing Later");
    EXPECT_EQ(keeper->readLineWithin(10s).value_or("(none)"), "-- Success - [x11_test_client] 'QvSsh' -> 'LATER'");
    EXPECT_EQ(xpropValue(display, later.window(0), "_NET_WM_NAME"), "\"LATER\"");
    keeper->signal(SIGTERM);
    EXPECT_EQ(keeper->waitForExit().exitStatus, 0);
}

TEST(CmdlineRegexEndToEnd, ABadPatternIsOneLineAndTheRunGoesOn) {
    const std::string& display = server().display();
    const TestClient client(display, {"title=QvRegex report-v12.docx - Word\tclass=QvWord"});
    const ToolCopy tool(display);
    tool.writeRules(
        "[_default]\nmatch=regex\n"
        "[Bad]\ntitle=(unclosed\nsettitle=never\n"
        "[Doc]\ntitle=^QvRegex (?P<doc>.+?) - Word$\nsettitle=%doc%\n");
    const ChildResult result = tool.run({});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_TRUE(result.output.ends_with("Processing Bad\n"
                                        "** Invalid regular expression in 'title' for section - missing ): (unclosed\n"
                                        "Processing Doc\n-- Success\n"))
        << result.output;
    EXPECT_EQ(xpropValue(display, client.window(0), "_NET_WM_NAME"), "\"report-v12.docx\"");
}

}  // namespace
}  // namespace quelvane::x11test::cmdline_regex_end_to_end_test
