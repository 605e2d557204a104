// quelvane run as an ordinary user on a desktop shared with another user's
// X client: the other process's exe link is closed to it, as on a real
// multi-user machine, so its name must come from what can be read.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/child_process.h"
#include "tests/support/temp_directory.h"
#include "tests/x11/x11_session.h"
#include "tests/x11/x11_session.h"

namespace quelvane::x11test::x11_other_user_test {
namespace {

// Two users that need no account: setpriv runs a program under bare ids.
std::vector<std::string> asUser(int anId) {
    const std::string id = std::to_string(anId);
    return {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
}
constexpr int kClientOwner = 60401;
constexpr int kToolUser = 60402;

// The test client, copied under aName into a directory every user can read,
// run as kClientOwner with the windows someSpecs describe.
class OtherUsersClient {
public:
    OtherUsersClient(const std::string& aDisplay, const std::string& aName, const std::vector<std::string>& someSpecs)
        : fExecutable(fDirectory.path() / aName), fClient(command(someSpecs), {{"DISPLAY", aDisplay}}) {
        for (std::string line = fClient.readLine(); line != "ready"; line = fClient.readLine()) fWindows.push_back(line);
    }
    const std::string& window(std::size_t anIndex) const { return fWindows.at(anIndex); }

private:
    std::vector<std::string> command(const std::vector<std::string>& someSpecs) {
        std::filesystem::copy_file(X11_TEST_CLIENT_BINARY, fExecutable);
        openToEveryone(fDirectory.path());
        openToEveryone(fExecutable);
        std::vector<std::string> arguments = asUser(kClientOwner);
        arguments.push_back(fExecutable.string());
        arguments.insert(arguments.end(), someSpecs.begin(), someSpecs.end());
        return arguments;
    }

    testing::TempDirectory fDirectory;
    std::filesystem::path fExecutable;
    testing::BackgroundChild fClient;
    std::vector<std::string> fWindows;
};

TEST(X11OtherUser, TheExecutableNameIsWholeOrUnknownNeverCut) {
    if (geteuid() != 0) GTEST_SKIP() << "running processes as other users needs root";
    const XvfbServer server;
    const std::string longName = "xwin-with-a-very-long-executable-name";
    const OtherUsersClient client(server.display(), longName, {"title=QvOtherUser\tclass=QvClass"});
    const OtherUsersClient renamed(server.display(), longName,
                                   {"title=QvRenamedProcess\tclass=QvClass\tcomm=innocent"});
    const ToolCopy tool(server.display());

    const testing::ChildResult listed = tool.run({"/LIST"}, asUser(kToolUser));
    ASSERT_EQ(listed.exitStatus, 0) << listed.errors;
    EXPECT_EQ(linesStartingWith(listed.output, "[" + longName + "] - "),
              std::vector<std::string>{"[" + longName + "] - QvOtherUser - {QvClass}"})
        << listed.output;
    // comm no longer begins the first argument's name: neither is trusted.
    EXPECT_EQ(linesStartingWith(listed.output, "[] - QvRenamedProcess"),
              std::vector<std::string>{"[] - QvRenamedProcess - {QvClass}"})
        << listed.output;

    // A rule naming the whole executable finds the window.
    tool.writeRules("[Other]\nexe=" + longName + "\nsettitle=QvFoundByExe\n");
    const testing::ChildResult ruled = tool.run({}, asUser(kToolUser));
    ASSERT_EQ(ruled.exitStatus, 0) << ruled.errors;
    EXPECT_NE(ruled.output.find("Processing Other\n-- Success\n"), std::string::npos) << ruled.output;
    EXPECT_EQ(xpropValue(server.display(), client.window(0), "_NET_WM_NAME"), "\"QvFoundByExe\"");
}

}  // namespace
}  // namespace quelvane::x11test::x11_other_user_test
