#include "tests/x11/x11_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <system_error>

namespace quelvane::x11test {
void openToEveryone(const std::filesystem::path& aPath) {
    using std::filesystem::perms;
    // Replaces the whole mode rather than adding bits, and chmod ignores the umask, so the result
    // is 0755 whatever the file began with.
    std::filesystem::permissions(aPath, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                                            perms::others_exec);
}

XvfbServer::XvfbServer(const std::vector<std::string>& someExtraArguments) {
    // Xvfb picks a free display and writes its number to descriptor 3.
    int numberPipe[2];
    if (pipe2(numberPipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    std::vector<std::string> command{"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    command.insert(command.end(), someExtraArguments.begin(), someExtraArguments.end());
    fServer = std::make_unique<testing::BackgroundChild>(command, testing::EnvironmentChanges{}, numberPipe[1]);
    // The parent's copy of the write end must go before the read: while it is open, the pipe can't
    // reach end of file if Xvfb exits without writing a number.
    close(numberPipe[1]);
    const std::string number = testing::BackgroundChild::readLineFrom(numberPipe[0]);
    close(numberPipe[0]);
    fDisplay = ":" + number;
}

TestClient::TestClient(const std::string& aDisplay, const std::vector<std::string>& someWindowSpecs)
    : fClient(
          [&] {
              std::vector<std::string> arguments{X11_TEST_CLIENT_BINARY};
              arguments.insert(arguments.end(), someWindowSpecs.begin(), someWindowSpecs.end());
              return arguments;
          }(),
          testing::EnvironmentChanges{{"DISPLAY", aDisplay}}) {
    // The client prints one id per window in the order of its arguments and then "ready", so
    // fWindowIds[i] belongs to someWindowSpecs[i].
    for (;;) {
        const std::string line = fClient.readLine();
        if (line == "ready") break;
        fWindowIds.push_back(line);
    }
    // In churn mode the client prints "ready" at once and no ids, so one spec with zero windows is
    // right there.
    const bool churning = someWindowSpecs.size() == 1 && someWindowSpecs[0] == "--churn";
    if (!churning && fWindowIds.size() != someWindowSpecs.size()) throw std::runtime_error("the test client made too few windows");
}

// The client answers only after a round trip to the server, so the window is gone on return. Its
// id stays in fWindowIds, which keeps the indices of the others unchanged.
void TestClient::destroy(const std::string& aWindowId) {
    fClient.writeLine("destroy " + aWindowId);
    if (fClient.readLine() != "destroyed") throw std::runtime_error("the test client did not destroy " + aWindowId);
}

ToolCopy::ToolCopy(std::string aDisplay, const std::string& aDirectoryName)
    : fDisplay(std::move(aDisplay)), fDirectory(fParent.path() / aDirectoryName), fExecutable(fDirectory / "quelvane") {
    std::filesystem::create_directory(fDirectory);
    std::filesystem::copy_file(QUELVANE_BINARY, fExecutable);
    // The parent directory is opened too, because another user needs search permission on each
    // directory leading to the executable.
    for (const auto& path : {fParent.path(), fDirectory, fExecutable}) openToEveryone(path);
}

testing::ChildResult ToolCopy::run(const std::vector<std::string>& someArguments,
                                   const std::vector<std::string>& aWrapper,
                                   const testing::EnvironmentChanges& someChanges,
                                   const testing::StandardOutput& anOutput) const {
    // The wrapper comes first, so {"setpriv", ...} with {"/LIST"} becomes setpriv ... <copy>
    // /LIST; an empty wrapper runs the copy directly.
    std::vector<std::string> command = aWrapper;
    command.push_back(fExecutable.string());
    command.insert(command.end(), someArguments.begin(), someArguments.end());
    testing::EnvironmentChanges changes = someChanges;
    // Set last, so this copy's display wins over a DISPLAY in someChanges.
    changes.insert_or_assign("DISPLAY", fDisplay);
    return testing::runChild(command, changes, anOutput);
}

std::unique_ptr<testing::BackgroundChild> ToolCopy::start(const std::vector<std::string>& someArguments,
                                                          const testing::EnvironmentChanges& someChanges) const {
    std::vector<std::string> command{fExecutable.string()};
    command.insert(command.end(), someArguments.begin(), someArguments.end());
    testing::EnvironmentChanges changes = someChanges;
    changes.insert_or_assign("DISPLAY", fDisplay);
    return std::make_unique<testing::BackgroundChild>(command, changes);
}

void ToolCopy::writeRules(const std::string& aText) const {
    // The temporary stream closes at the end of this statement, so the rules are written out
    // before the mode changes. Earlier rules are truncated away.
    std::ofstream(ruleFile(), std::ios::binary).write(aText.data(), static_cast<std::streamsize>(aText.size()));
    using std::filesystem::perms;
    std::filesystem::permissions(ruleFile(), perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
}

std::string TestClient::send(const std::string& aCommand) {
    fClient.writeLine(aCommand);
    return fClient.readLine();
}

std::string TestClient::send(const std::string& aCommand, std::chrono::milliseconds aLimit) {
    fClient.writeLine(aCommand);
    const std::optional<std::string> answer = fClient.readLineWithin(aLimit);
    if (!answer) throw std::runtime_error("no answer to '" + aCommand + "' within " + std::to_string(aLimit.count()) + " ms");
    return *answer;
}

namespace {

// Whether aWindow is viewable by aDeadline, asked of xwininfo every 10 ms.
bool shownBy(const std::string& aDisplay, const std::string& aWindow, std::chrono::steady_clock::time_point aDeadline) {
    for (;;) {
        const testing::ChildResult result = testing::runChild({"xwininfo", "-id", aWindow}, {{"DISPLAY", aDisplay}});
        if (result.exitStatus == 0 && result.output.find("Map State: IsViewable") != std::string::npos) return true;
        if (std::chrono::steady_clock::now() > aDeadline) return false;
        usleep(10000);
    }
}

// Whether wmctrl finds a window manager on aDisplay before aManager ends
// (20 s at most).
bool answersAsWindowManager(const std::string& aDisplay, testing::BackgroundChild& aManager) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (testing::runChild({"wmctrl", "-m"}, {{"DISPLAY", aDisplay}}).exitStatus == 0) return true;
        if (aManager.exitStatusIfEnded()) return false;
        usleep(20000);
    }
    return false;
}

}  // namespace

// openbox answers as a window manager before it has finished starting: a
// window mapped in that moment is never taken in, nor shown (one start in
// four here). It has started once it shows a window of its own client; a
// probe not shown within a second is dropped for a new one.
Openbox::Openbox(const std::string& aDisplay) {
    // On a loaded machine openbox sometimes cannot open a display that has
    // just started ("Failed to open the display", status 1): it is started
    // again, a few times at most.
    for (int start = 1;; ++start) {
        fManager = std::make_unique<testing::BackgroundChild>(std::vector<std::string>{"openbox"},
                                                             testing::EnvironmentChanges{{"DISPLAY", aDisplay}});
        if (answersAsWindowManager(aDisplay, *fManager)) break;
        const std::optional<int> status = fManager->exitStatusIfEnded();
        if (!status) throw std::runtime_error("openbox runs but did not answer as a window manager");
        if (start == 5) throw std::runtime_error("openbox ended with status " + std::to_string(*status) + " at each of 5 starts");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        const TestClient probe(aDisplay, {"title=QvOpenboxProbe\tclass=QvProbe"});
        if (shownBy(aDisplay, probe.window(0), std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(1)))) {
            return;
        }
    }
    throw std::runtime_error("openbox showed no window within 20 s");
}

// openbox takes SIGTERM only once it has worked through every event queued
// for it: after a flood of windows that is tens of seconds on windows long
// gone, all of it after the case has ended. Nothing of it needs a clean end.
Openbox::~Openbox() { fManager->signal(SIGKILL); }

void PrintTo(Manager aManager, std::ostream* aStream) { *aStream << (aManager == Manager::none ? "bare" : "openbox"); }

std::string managerName(Manager aManager) { return aManager == Manager::none ? "Bare" : "Openbox"; }

SharedDesktop& desktopFor(Manager aManager) {
    // Lives until the program exits. Within each desktop the manager is destroyed before the
    // server, being declared after it.
    static std::map<Manager, std::unique_ptr<SharedDesktop>> desktops;
    auto& desktop = desktops[aManager];
    if (!desktop) {
        desktop = std::make_unique<SharedDesktop>();
        if (aManager == Manager::openbox) desktop->manager = std::make_unique<Openbox>(desktop->server.display());
    }
    return *desktop;
}

bool waitForWindowManager(const std::string& aDisplay, std::size_t aCount) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const testing::ChildResult result = testing::runChild({"wmctrl", aCount == 0 ? "-m" : "-l"}, {{"DISPLAY", aDisplay}});
        // wmctrl -l prints one line per window, so newlines count windows.
        const auto lines = static_cast<std::size_t>(std::count(result.output.begin(), result.output.end(), '\n'));
        if (result.exitStatus == 0 && (aCount == 0 || lines >= aCount)) return true;
        usleep(100000);
    }
    return false;
}

void waitUntilShown(const std::string& aDisplay, const std::vector<std::string>& someWindowIds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (const std::string& window : someWindowIds) {
        if (!shownBy(aDisplay, window, deadline)) {
            throw std::runtime_error("the window manager did not show " + window + " within 20 s");
        }
    }
}

std::string xpropValue(const std::string& aDisplay, const std::string& aWindowId, const std::string& aProperty) {
    const testing::ChildResult result = testing::runChild({"xprop", "-id", aWindowId, aProperty},
                                                          {{"DISPLAY", aDisplay}, {"LC_ALL", "C.UTF-8"}});
    // "NAME(TYPE) = VALUE" or "NAME:  not found."
    const std::size_t equals = result.output.find(" = ");
    if (equals == std::string::npos) return {};
    // Skips the three characters of the first " = ", so WM_NAME(STRING) = "a = b" yields "a = b"
    // with its quotes.
    std::string value = result.output.substr(equals + 3);
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

}  // namespace quelvane::x11test

namespace {

// Every test process (CTest runs each case as one, several at a time) gets a
// runtime directory of its own, where keepers lock their session and listen:
// a keeper that outlives its case, or is stopped, can then never stand in
// the way of a later case that happens to get the same display number.
class PrivateRuntimeDirectory final : public ::testing::Environment {
public:
    void SetUp() override {
        fDirectory = std::make_unique<quelvane::testing::TempDirectory>();
        std::filesystem::permissions(fDirectory->path(), std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", fDirectory->path().c_str(), 1);
    }
    void TearDown() override { fDirectory.reset(); }

private:
    std::unique_ptr<quelvane::testing::TempDirectory> fDirectory;
};

[[maybe_unused]] ::testing::Environment* const kPrivateRuntimeDirectory =
    ::testing::AddGlobalTestEnvironment(new PrivateRuntimeDirectory);

}  // namespace
