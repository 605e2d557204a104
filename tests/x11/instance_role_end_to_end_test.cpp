// The X11 instance and role of real clients: xterms told apart by -name, and
// a client with WM_WINDOW_ROLE, taken by rules on them and named from them,
// read back with xprop.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/x11/x11_session.h"

namespace quelvane::x11test::instance_role_end_to_end_test {
namespace {

XvfbServer& server() {
    static XvfbServer instance({"-noreset"});
    return instance;
}

// The id of the first top-level window whose WM_CLASS is aClass (as xwininfo
// shows it, e.g. ("web1" "XTerm")), waiting at most 20 s for one.
std::string topLevelOfClass(const std::string& aDisplay, const std::string& aClass) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const testing::ChildResult tree = testing::runChild({"xwininfo", "-root", "-children"}, {{"DISPLAY", aDisplay}});
        std::istringstream lines(tree.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.find(aClass) == std::string::npos) continue;
            std::istringstream words(line);
            std::string id;
            words >> id;
            return id;
        }
        usleep(100000);
    }
    return {};
}

TEST(InstanceAndRoleEndToEnd, RulesTakeRealClientsByInstanceAndRole) {
    const std::string& display = server().display();
    const testing::EnvironmentChanges environment{{"DISPLAY", display}};
    const testing::BackgroundChild web({"xterm", "-name", "web1", "-T", "ssh", "-e", "sleep", "600"}, environment);
    const testing::BackgroundChild db({"xterm", "-name", "db1", "-T", "ssh", "-e", "sleep", "600"}, environment);
    const std::string webWindow = topLevelOfClass(display, "(\"web1\" \"XTerm\")");
    const std::string dbWindow = topLevelOfClass(display, "(\"db1\" \"XTerm\")");
    ASSERT_FALSE(webWindow.empty() || dbWindow.empty()) << "the xterms did not appear";
    const TestClient client(display, {"title=QvLibrary\tclass=QvBrowser\trole=Organizer",
                                      "title=QvInbox\tclass=QvBrowser\trole=browser"});

    const ToolCopy tool(display);
    // /JSON shows both, read in the same pass as the rest.
    const testing::ChildResult json = tool.run({"/JSON"});
    ASSERT_EQ(json.exitStatus, 0) << json.errors;
    const std::filesystem::path file = tool.directory() / "window-list.json";
    std::ofstream(file, std::ios::binary) << json.output;
    const testing::ChildResult checked = testing::runChild({"python3", CHECK_WINDOW_LIST_JSON, file.string()});
    ASSERT_EQ(checked.exitStatus, 0) << checked.errors << json.output;
    for (const char* expected : {"\"instance\": \"web1\"", "\"instance\": \"db1\"", "\"role\": \"Organizer\"",
                                 "\"role\": \"browser\""}) {
        EXPECT_NE(json.output.find(expected), std::string::npos) << expected << "\n" << json.output;
    }

    // The class is the class part: the instance finds nothing there.
    tool.writeRules("[By class]\nclass=web1\nsettitle=never\n"
                    "[Web]\ninstance=web1\nwindows=all\nsettitle=%instance% %class% %title%\n"
                    "[Others]\nmatch=wildcard\nexe=xterm\nnotinstance=web*\nwindows=all\nsettitle=other %instance%\n"
                    "[Organizer]\nrole=organizer\nsettitle=%role% of %class%\n"
                    "[Not the organizer]\nclass=QvBrowser\nnotrole=Organizer\nsettitle=[%role%]\n");
    const testing::ChildResult run = tool.run({});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_NE(run.output.find("Processing By class\n** Could not find window for this section\n"
                              "Processing Web\n-- Success\nProcessing Others\n-- Success\n"
                              "Processing Organizer\n-- Success\nProcessing Not the organizer\n-- Success\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(xpropValue(display, webWindow, "WM_NAME"), "\"web1 XTerm ssh\"");
    EXPECT_EQ(xpropValue(display, dbWindow, "WM_NAME"), "\"other db1\"");
    EXPECT_EQ(xpropValue(display, client.window(0), "_NET_WM_NAME"), "\"Organizer of QvBrowser\"");
    EXPECT_EQ(xpropValue(display, client.window(1), "_NET_WM_NAME"), "\"[browser]\"");
}

// The icon name, which a minimised window shows, follows the title where it
// was the title or unset, and is given back as it was; one set apart is left.
TEST(IconNameEndToEnd, FollowsTheTitleWhereItWasTheTitleAndComesBackWithIt) {
    const std::string& display = server().display();
    const TestClient client(display, {"title=QvMail\tclass=QvIcon\ticonname=QvMail", "title=QvEditor\tclass=QvIcon",
                                      "title=QvShell\tclass=QvIcon\ticonname=ssh"});
    const ToolCopy tool(display);
    tool.writeRules("[Icons]\nclass=QvIcon\nwindows=all\nsettitle=PROD %title%\n");
    const testing::ChildResult run = tool.run({});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    for (const std::string property : {"WM_ICON_NAME", "_NET_WM_ICON_NAME"}) {
        SCOPED_TRACE(property);
        EXPECT_EQ(xpropValue(display, client.window(0), property), "\"PROD QvMail\"");
        EXPECT_EQ(xpropValue(display, client.window(1), property), "\"PROD QvEditor\"");
        EXPECT_EQ(xpropValue(display, client.window(2), property), "\"ssh\"");
    }
    const testing::ChildResult restored = tool.run({"/RESTORE"});
    ASSERT_EQ(restored.exitStatus, 0) << restored.errors;
    EXPECT_EQ(xpropValue(display, client.window(0), "_NET_WM_NAME"), "\"QvMail\"") << restored.output;
    for (const std::string property : {"WM_ICON_NAME", "_NET_WM_ICON_NAME"}) {
        SCOPED_TRACE(property);
        EXPECT_EQ(xpropValue(display, client.window(0), property), "\"QvMail\"");
        EXPECT_EQ(xpropValue(display, client.window(1), property), "");  // it had none
        EXPECT_EQ(xpropValue(display, client.window(2), property), "\"ssh\"");
    }
}

}  // namespace
}  // namespace quelvane::x11test::instance_role_end_to_end_test
