// A private X server and X clients for the end-to-end tests.
#pragma once

#include <filesystem>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/output_lines.h"
#include "tests/support/temp_directory.h"

namespace quelvane::x11test {

using testing::linesStartingWith;

// An Xvfb of its own, on the first free display; stopped with the object.
class XvfbServer {
public:
    // someExtraArguments go to Xvfb, e.g. {"-extension", "X-Resource"} to turn one off.
    explicit XvfbServer(const std::vector<std::string>& someExtraArguments = {});
    const std::string& display() const { return fDisplay; }
    // Ends the server now, as a crash or a logout would.
    void stop() { fServer.reset(); }

private:
    std::unique_ptr<testing::BackgroundChild> fServer;
    std::string fDisplay;
};

// The test client with its windows (see x11_test_client.cpp for the specs).
class TestClient {
public:
    // With the single spec "--churn", windows come and go without pause.
    TestClient(const std::string& aDisplay, const std::vector<std::string>& someWindowSpecs);
    const std::string& window(std::size_t anIndex) const { return fWindowIds.at(anIndex); }
    const std::vector<std::string>& windows() const { return fWindowIds; }
    void destroy(const std::string& aWindowId);
    // Sends one command (see x11_test_client.cpp) and returns its answer;
    // the second waits at most aLimit for it, not the child's usual 30 s.
    std::string send(const std::string& aCommand);
    std::string send(const std::string& aCommand, std::chrono::milliseconds aLimit);
    // A new window as aSpec describes it; its id.
    std::string open(const std::string& aSpec) { return send("open " + aSpec); }

private:
    testing::BackgroundChild fClient;
    std::vector<std::string> fWindowIds;
};

// quelvane copied into a directory of its own, so a rule file can lie beside
// it; any user may run it there. aDirectoryName names that directory (any
// bytes), inside a fresh one.
class ToolCopy {
public:
    explicit ToolCopy(std::string aDisplay, const std::string& aDirectoryName = "tool");
    // Runs the copy on the display; aWrapper, when given, runs it (e.g. as another user).
    testing::ChildResult run(const std::vector<std::string>& someArguments,
                             const std::vector<std::string>& aWrapper = {},
                             const testing::EnvironmentChanges& someChanges = {},
                             const testing::StandardOutput& anOutput = {}) const;
    // The copy running in the background, e.g. with /WATCH, read line by line.
    std::unique_ptr<testing::BackgroundChild> start(const std::vector<std::string>& someArguments,
                                                    const testing::EnvironmentChanges& someChanges = {}) const;
    void writeRules(const std::string& aText) const;
    const std::filesystem::path& directory() const { return fDirectory; }
    std::filesystem::path ruleFile() const { return fDirectory / "quelvane.ini"; }

private:
    std::string fDisplay;
    testing::TempDirectory fParent;
    std::filesystem::path fDirectory;
    std::filesystem::path fExecutable;
};

// Lets every user read aPath, and run or enter it, whatever the umask.
void openToEveryone(const std::filesystem::path& aPath);

// openbox managing aDisplay while the object lives.
class Openbox {
public:
    explicit Openbox(const std::string& aDisplay);
    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;
    ~Openbox();

private:
    std::unique_ptr<testing::BackgroundChild> fManager;
};

// Whether the tests of a kind run with a window manager: a desktop as users
// have it (openbox reparents, maps and lists the clients), or a bare server.
enum class Manager { none, openbox };
void PrintTo(Manager aManager, std::ostream* aStream);
// "Bare" or "Openbox", for the names of parameterised tests.
std::string managerName(Manager aManager);

// A private X server, with openbox on it or not, shared by every test of one
// kind in the program, started on first need.
struct SharedDesktop {
    XvfbServer server;
    std::unique_ptr<Openbox> manager;
};
SharedDesktop& desktopFor(Manager aManager);

// Waits, at most 20 s, until wmctrl on aDisplay lists at least aCount windows
// (0: until a window manager answers at all).
bool waitForWindowManager(const std::string& aDisplay, std::size_t aCount);

// Waits until a window manager has shown every one of someWindowIds (each
// viewable, so reparented into its frame and in the normal state); throws
// when one is not within 20 s. Only these windows count, not others that a
// shared display may still be taking in or letting go.
void waitUntilShown(const std::string& aDisplay, const std::vector<std::string>& someWindowIds);

// xprop's reading of a window's property, e.g. `"Hello"` for a text property;
// empty when xprop finds no such property.
std::string xpropValue(const std::string& aDisplay, const std::string& aWindowId, const std::string& aProperty);

}  // namespace quelvane::x11test
