// Three real X clients with one title: a rule with windows=all renames them
// apart, in process id order, and /LIST then shows each on a line of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/x11/x11_session.h"

namespace quelvane::x11test::every_window_end_to_end_test {
namespace {

using testing::ChildResult;

XvfbServer& server() {
    static XvfbServer instance;
    return instance;
}

TEST(EveryWindowEndToEnd, ThreeClientsWithOneTitleAreNumberedByProcessId) {
    const std::string& display = server().display();
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<TestClient>(display, std::vector<std::string>{"title=QvSame\tclass=QvTerm"}));
    }
    const TestClient utility(display, {"title=QvSame\tclass=QvTerm\ttype=UTILITY"});
    // The order quelvane must follow: process id, then window id.
    std::vector<std::pair<long, std::string>> twins;
    for (const auto& client : clients) {
        const std::string id = client->window(0);
        twins.emplace_back(std::stol(xpropValue(display, id, "_NET_WM_PID")), id);
    }
    std::sort(twins.begin(), twins.end(), [](const auto& aTwin, const auto& anOther) {
        return std::pair(aTwin.first, std::stoul(aTwin.second, nullptr, 16)) <
               std::pair(anOther.first, std::stoul(anOther.second, nullptr, 16));
    });

    const ToolCopy tool(display);
    tool.writeRules(
        "[Only the first]\ntitle=QvSame\nsettitle=never\n"
        "[Terminals]\ntitle=QvSame\nwindows=all\nsettitle=Terminal %n%\n");
    const ChildResult renamed = tool.run({});
    ASSERT_EQ(renamed.exitStatus, 0) << renamed.errors;
    EXPECT_EQ(linesStartingWith(renamed.output, "Processing ").size(), 2u) << renamed.output;
    const std::string output = renamed.output.substr(renamed.output.find("Processing "));
    EXPECT_EQ(output,
              "Processing Only the first\n** Could not find window for this section\n"
              "Processing Terminals\n-- Success\n-- Success\n-- Success\n");
    for (std::size_t i = 0; i < twins.size(); ++i) {
        EXPECT_EQ(xpropValue(display, twins[i].second, "_NET_WM_NAME"), "\"Terminal " + std::to_string(i + 1) + "\"")
            << "process " << twins[i].first;
    }
    EXPECT_EQ(xpropValue(display, utility.window(0), "_NET_WM_NAME"), "\"QvSame\"") << "a tool window is never taken";

    const ChildResult listed = tool.run({"/LIST"});
    ASSERT_EQ(listed.exitStatus, 0) << listed.errors;
    EXPECT_EQ(linesStartingWith(listed.output, "[x11_test_client] - Terminal "),
              (std::vector<std::string>{"[x11_test_client] - Terminal 1 - {QvTerm}",
                                        "[x11_test_client] - Terminal 2 - {QvTerm}",
                                        "[x11_test_client] - Terminal 3 - {QvTerm}"}))
        << listed.output;
}

}  // namespace
}  // namespace quelvane::x11test::every_window_end_to_end_test
