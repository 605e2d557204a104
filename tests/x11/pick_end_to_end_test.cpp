// /PICK against a real X server, on a bare one and under openbox (which
// frames each client): xdotool clicks, and presses Escape, as a user would;
// the section picked is then the rule file of a plain run that renames the
// window.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/x11/x11_session.h"

namespace quelvane::x11test::pick_end_to_end_test {
namespace {

const std::string kPrompt = "Click the window to pick; Escape or a right click cancels";

std::string contentsOf(const std::filesystem::path& aFile) {
    std::ifstream file(aFile, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

class PickEndToEnd : public ::testing::TestWithParam<Manager> {
protected:
    PickEndToEnd() : fDisplay(desktopFor(GetParam()).server.display()), fTool(fDisplay) {}

    std::unique_ptr<TestClient> startClient(const std::vector<std::string>& someWindowSpecs) {
        auto client = std::make_unique<TestClient>(fDisplay, someWindowSpecs);
        if (GetParam() == Manager::openbox) waitUntilShown(fDisplay, client->windows());
        return client;
    }

    // /PICK with its standard output into a file and its standard error read
    // here: the prompt says that the pointer and the keyboard are taken; then
    // xdotool does someActions. Returns the exit status, what went to standard
    // output, and the lines of standard error.
    testing::ChildResult pick(const std::vector<std::string>& someActions) {
        const std::filesystem::path section = fTool.directory() / "picked.ini";
        testing::BackgroundChild tool({"sh", "-c", "exec \"$0\" /PICK 2>&1 >\"$1\"",
                                       (fTool.directory() / "quelvane").string(), section.string()},
                                      {{"DISPLAY", fDisplay}});
        EXPECT_EQ(tool.readLine(), kPrompt);
        std::vector<std::string> command{"xdotool"};
        command.insert(command.end(), someActions.begin(), someActions.end());
        EXPECT_EQ(testing::runChild(command, {{"DISPLAY", fDisplay}}).exitStatus, 0);
        testing::ChildResult result = tool.waitForExit();
        result.errors = kPrompt + "\n" + result.output;
        result.output = contentsOf(section);
        return result;
    }

    std::string titleOf(const std::string& aWindowId) const { return xpropValue(fDisplay, aWindowId, "_NET_WM_NAME"); }

    std::string fDisplay;
    ToolCopy fTool;
};

TEST_P(PickEndToEnd, TheClickedWindowsSectionRenamesItOnceItsNewTitleIsWritten) {
    // The window made last is on top, where the click lands.
    const auto client = startClient({"title=QvPick Other\tclass=QvPickClass", "title=QvPick Me\tclass=QvPickClass"});
    const std::string window = client->window(1);
    const testing::ChildResult picked = pick({"mousemove", "--window", window, "10", "10", "click", "1"});
    ASSERT_EQ(picked.exitStatus, 0) << picked.errors;
    EXPECT_EQ(picked.errors, kPrompt + "\n");
    const std::vector<std::string> lines = testing::splitLines(picked.output);
    ASSERT_GE(lines.size(), 2u) << picked.output;
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "[QvPick Me]");
    // The client, not openbox's frame around it.
    for (const std::string expected :
         {"exe=x11_test_client", "title=QvPick Me", "class=QvPickClass", "match=exact", "hidden=skip", "settitle=QvPick Me"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << "\n" << picked.output;
    }
    // Its command line tells nothing apart here, and may hold a secret: it is not written.
    EXPECT_EQ(picked.output.find("Command line"), std::string::npos) << picked.output;
    EXPECT_EQ(picked.output.find(X11_TEST_CLIENT_BINARY), std::string::npos) << picked.output;

    // As it is, a run changes nothing; with its new title written, it renames the window.
    fTool.writeRules(picked.output);
    const testing::ChildResult unchanged = fTool.run({});
    EXPECT_NE(unchanged.output.find("\nProcessing QvPick Me\n-- Success\n"), std::string::npos) << unchanged.output;
    EXPECT_EQ(titleOf(window), "\"QvPick Me\"");
    std::string edited = picked.output;
    edited.replace(edited.find("settitle=QvPick Me"), std::string("settitle=QvPick Me").size(), "settitle=QvPicked");
    fTool.writeRules(edited);
    const testing::ChildResult run = fTool.run({});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.output.find("Processing QvPick Me\n-- Success\n"), std::string::npos) << run.output;
    EXPECT_EQ(titleOf(window), "\"QvPicked\"");
    EXPECT_EQ(titleOf(client->window(0)), "\"QvPick Other\"");
}

TEST_P(PickEndToEnd, WindowsAlikeAreCountedAndAllOfThemOnlyWhenTheSectionSaysSo) {
    const auto client = startClient({"title=QvTwin\tclass=QvPickClass", "title=QvTwin\tclass=QvPickClass",
                                     "title=QvTwin\tclass=QvPickClass"});
    const testing::ChildResult picked = pick({"mousemove", "--window", client->window(2), "10", "10", "click", "1"});
    ASSERT_EQ(picked.exitStatus, 0) << picked.errors;
    EXPECT_NE(picked.output.find("\n; 2 other windows have the same exe, title and class"), std::string::npos)
        << picked.output;
    std::string everyOne = picked.output;
    everyOne.replace(everyOne.find("\n;windows=all\n"), std::string("\n;windows=all\n").size(), "\nwindows=all\n");
    everyOne.replace(everyOne.find("settitle=QvTwin"), std::string("settitle=QvTwin").size(), "settitle=QvTwin %n%");
    fTool.writeRules(everyOne);
    const testing::ChildResult run = fTool.run({});
    EXPECT_NE(run.output.find("Processing QvTwin\n-- Success\n-- Success\n-- Success\n"), std::string::npos) << run.output;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(titleOf(client->window(i)).rfind("\"QvTwin ", 0), 0u);
}

TEST_P(PickEndToEnd, EscapeOrARightClickCancelsWithNothingOnStandardOutput) {
    const auto client = startClient({"title=QvNotPicked\tclass=QvPickClass"});
    const std::vector<std::vector<std::string>> cancels{
        {"key", "Escape"}, {"mousemove", "--window", client->window(0), "10", "10", "click", "3"}};
    for (const auto& cancel : cancels) {
        SCOPED_TRACE(cancel.front());
        const testing::ChildResult picked = pick(cancel);
        EXPECT_EQ(picked.exitStatus, 1);
        EXPECT_EQ(picked.output, "");
        EXPECT_EQ(picked.errors, kPrompt + "\n** Cancelled: no window picked\n");
    }
    // The grabs went with the tool: the window takes a click again.
    EXPECT_EQ(titleOf(client->window(0)), "\"QvNotPicked\"");
    const testing::ChildResult again = pick({"mousemove", "--window", client->window(0), "10", "10", "click", "1"});
    EXPECT_EQ(again.exitStatus, 0) << again.errors;
}

INSTANTIATE_TEST_SUITE_P(Desktops, PickEndToEnd, ::testing::Values(Manager::none, Manager::openbox),
                         [](const ::testing::TestParamInfo<Manager>& anInfo) { return managerName(anInfo.param); });

TEST(PickEndToEndServer, AClickOnTheBackgroundPicksNothing) {
    XvfbServer server;
    const ToolCopy tool(server.display());
    const std::filesystem::path section = tool.directory() / "picked.ini";
    testing::BackgroundChild picking({"sh", "-c", "exec \"$0\" /PICK 2>&1 >\"$1\"", (tool.directory() / "quelvane").string(),
                                      section.string()},
                                     {{"DISPLAY", server.display()}});
    EXPECT_EQ(picking.readLine(), kPrompt);
    EXPECT_EQ(testing::runChild({"xdotool", "mousemove", "500", "500", "click", "1"}, {{"DISPLAY", server.display()}})
                  .exitStatus,
              0);
    const testing::ChildResult result = picking.waitForExit();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, "** No window under the click\n");
    EXPECT_EQ(contentsOf(section), "");
}

}  // namespace
}  // namespace quelvane::x11test::pick_end_to_end_test
