// The X11 examples of doc/rules.md, read from the page and run by the real
// binary against real clients on a private Xvfb: xterms told apart by -name,
// a client with WM_WINDOW_ROLE, and a title that says where it was set
// (%user%, %host%, %env:NAME%), read back with xprop.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/doc_rule_blocks.h"
#include "tests/x11/x11_session.h"

namespace quelvane::x11test::rule_recipes_end_to_end_test {
namespace {

using namespace std::chrono_literals;

XvfbServer& recipeServer() {
    static XvfbServer instance({"-noreset"});
    return instance;
}

// The page's example under aHeading whose first line is aFirstLine; empty when it has none.
std::string docExample(const std::string& aHeading, const std::string& aFirstLine) {
    const std::vector<testing::DocRuleBlock> blocks =
        testing::docRuleBlocks(testing::docPageText(std::string(QUELVANE_SOURCE_DIR) + "/doc/rules.md"));
    const auto found = std::find_if(blocks.begin(), blocks.end(), [&](const testing::DocRuleBlock& aBlock) {
        return aBlock.heading.starts_with(aHeading) && aBlock.firstLine() == aFirstLine;
    });
    return found == blocks.end() ? std::string() : found->text;
}

// The id of the first window whose WM_CLASS instance is anInstance, waiting at most 20 s for one.
std::string windowOfInstance(const std::string& aDisplay, const std::string& anInstance) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        const testing::ChildResult found = testing::runChild(
            {"xdotool", "search", "--classname", "^" + anInstance + "$"}, {{"DISPLAY", aDisplay}});
        std::istringstream ids(found.output);
        unsigned long id = 0;
        if (ids >> id) {
            std::ostringstream hex;
            hex << "0x" << std::hex << id;
            return hex.str();
        }
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(50ms);
    }
}

std::string firstLineOf(const std::string& aText) { return aText.substr(0, aText.find('\n')); }

TEST(RuleRecipesEndToEnd, TheInstanceAndRoleExampleTakesRealClients) {
    const std::string rules = docExample("The X11 instance and role", "[Web terminal]");
    ASSERT_FALSE(rules.empty()) << "the page no longer has the example";
    const std::string& display = recipeServer().display();
    const testing::EnvironmentChanges environment{{"DISPLAY", display}};
    const testing::BackgroundChild web({"xterm", "-name", "web1", "-T", "ssh", "-e", "sleep", "600"}, environment);
    const testing::BackgroundChild db({"xterm", "-name", "db1", "-T", "ssh", "-e", "sleep", "600"}, environment);
    const std::string webWindow = windowOfInstance(display, "web1");
    const std::string dbWindow = windowOfInstance(display, "db1");
    ASSERT_FALSE(webWindow.empty() || dbWindow.empty()) << "the xterms did not appear";
    const TestClient client(display, {"title=Library\tclass=Firefox\trole=Organizer",
                                      "title=Mozilla Firefox\tclass=Firefox\trole=browser"});
    const ToolCopy tool(display);
    tool.writeRules(rules);
    const testing::ChildResult run = tool.run({});
    ASSERT_EQ(run.exitStatus, 0) << run.output << run.errors;
    EXPECT_EQ(xpropValue(display, webWindow, "WM_NAME"), "\"WEB ssh\"");
    EXPECT_EQ(xpropValue(display, dbWindow, "WM_NAME"), "\"ssh\"");
    EXPECT_EQ(xpropValue(display, client.window(0), "_NET_WM_NAME"), "\"Library\"");
    EXPECT_EQ(xpropValue(display, client.window(1), "_NET_WM_NAME"), "\"Mozilla Firefox\"");
}

TEST(RuleRecipesEndToEnd, TheWhereItWasSetExampleNamesTheUserHostAndVariable) {
    const std::string rules = docExample("Where the title was set", "[Terminal]");
    ASSERT_FALSE(rules.empty()) << "the page no longer has the example";
    const std::string& display = recipeServer().display();
    const testing::BackgroundChild terminal({"xterm", "-name", "where1", "-T", "build: ~", "-e", "sleep", "600"},
                                            {{"DISPLAY", display}});
    const std::string window = windowOfInstance(display, "where1");
    ASSERT_FALSE(window.empty()) << "the xterm did not appear";
    // Read by other programs: the account's name, and the host's.
    const std::string user = firstLineOf(testing::runChild({"id", "-un"}).output);
    const std::string host = firstLineOf(testing::runChild({"uname", "-n"}).output);
    ASSERT_FALSE(user.empty() || host.empty());
    const ToolCopy tool(display);
    tool.writeRules(rules);
    const testing::ChildResult run = tool.run({}, {}, {{"STAGE", "lab-3"}});
    ASSERT_EQ(run.exitStatus, 0) << run.output << run.errors;
    EXPECT_EQ(xpropValue(display, window, "WM_NAME"), "\"build: ~ [" + user + "@" + host + " lab-3]\"");
}

}  // namespace
}  // namespace quelvane::x11test::rule_recipes_end_to_end_test
