#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

extern char** environ;

namespace quelvane::testing {
namespace {

std::vector<std::string> environmentWith(const EnvironmentChanges& someChanges) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        if (someChanges.count(name) == 0) result.push_back(variable);
    }
    for (const auto& [name, value] : someChanges) {
        if (value) result.push_back(name + "=" + *value);
    }
    return result;
}

std::vector<char*> pointersTo(std::vector<std::string>& someStrings) {
    std::vector<char*> pointers;
    for (std::string& text : someStrings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

void makePipe(int someEnds[2]) {
    if (pipe2(someEnds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
}

// Spawns with the given descriptors as 0, 1, 2 (and aExtra as 3 when >= 0);
// anOutput -1 starts the child with descriptor 1 closed.
pid_t spawn(const std::vector<std::string>& someArguments, const EnvironmentChanges& someChanges, int anInput,
            int anOutput, int anErrors, int anExtra) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, anInput, 0);
    if (anOutput >= 0) {
        posix_spawn_file_actions_adddup2(&actions, anOutput, 1);
    } else {
        posix_spawn_file_actions_addclose(&actions, 1);
    }
    posix_spawn_file_actions_adddup2(&actions, anErrors, 2);
    if (anExtra >= 0) posix_spawn_file_actions_adddup2(&actions, anExtra, 3);
    std::vector<std::string> arguments = someArguments;
    std::vector<std::string> environment = environmentWith(someChanges);
    std::vector<char*> argumentPointers = pointersTo(arguments);
    std::vector<char*> environmentPointers = pointersTo(environment);
    // A child starts with no signal blocked and the stop signals at their
    // defaults, whatever this process has done with them (a watch blocks them).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, arguments[0].c_str(), &actions, &attributes, argumentPointers.data(),
                                   environmentPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::system_error(error, std::generic_category(), "posix_spawnp " + arguments[0]);
    return pid;
}

int exitStatusOf(int aStatus) { return WIFEXITED(aStatus) ? WEXITSTATUS(aStatus) : 128 + WTERMSIG(aStatus); }

int waitFor(pid_t aPid) {
    int status = 0;
    while (waitpid(aPid, &status, 0) < 0 && errno == EINTR) {
    }
    return exitStatusOf(status);
}

// Reads each descriptor into its sink until every one has ended (and closes
// them), or until aDeadline; false when the deadline came first.
bool readToEnd(std::vector<std::pair<int, std::string*>> someOutputs, std::chrono::steady_clock::time_point aDeadline) {
    std::vector<pollfd> descriptors;
    for (const auto& output : someOutputs) descriptors.push_back({output.first, POLLIN, 0});
    std::size_t open = descriptors.size();
    bool inTime = true;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(aDeadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            inTime = false;
            break;
        }
        if (poll(descriptors.data(), descriptors.size(), static_cast<int>(std::min<long>(left.count(), 1000))) < 0 &&
            errno != EINTR) {
            break;
        }
        for (std::size_t i = 0; i < descriptors.size(); ++i) {
            if (descriptors[i].fd < 0 || descriptors[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t count = read(descriptors[i].fd, buffer, sizeof(buffer));
            if (count > 0) {
                someOutputs[i].second->append(buffer, static_cast<std::size_t>(count));
            } else {
                close(descriptors[i].fd);
                descriptors[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& descriptor : descriptors) {
        if (descriptor.fd >= 0) close(descriptor.fd);
    }
    return inTime;
}

}  // namespace

ChildResult runChild(const std::vector<std::string>& someArguments, const EnvironmentChanges& someChanges,
                     const StandardOutput& anOutput) {
    int output[2];
    int errors[2];
    makePipe(output);
    makePipe(errors);
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int outputTarget = output[1];
    int unread[2] = {-1, -1};
    if (!anOutput.file.empty()) {
        outputTarget = open(anOutput.file.c_str(), O_WRONLY | O_CLOEXEC);
    } else if (anOutput.closedPipe) {
        makePipe(unread);
        close(unread[0]);
        outputTarget = unread[1];
    } else if (anOutput.closed) {
        outputTarget = -1;
    }
    const pid_t pid = spawn(someArguments, someChanges, input, outputTarget, errors[1], -1);
    close(input);
    close(output[1]);
    close(errors[1]);
    if (outputTarget >= 0 && outputTarget != output[1]) close(outputTarget);

    ChildResult result;
    if (!readToEnd({{output[0], &result.output}, {errors[0], &result.errors}},
                   std::chrono::steady_clock::now() + std::chrono::seconds(60))) {
        kill(pid, SIGKILL);
    }
    result.exitStatus = waitFor(pid);
    return result;
}

BackgroundChild::BackgroundChild(const std::vector<std::string>& someArguments, const EnvironmentChanges& someChanges,
                                 int anExtraOutputDescriptor) {
    int input[2];
    int output[2];
    makePipe(input);
    makePipe(output);
    const int errors = open("/dev/null", O_WRONLY | O_CLOEXEC);
    fPid = spawn(someArguments, someChanges, input[0], output[1], errors, anExtraOutputDescriptor);
    close(errors);
    close(input[0]);
    close(output[1]);
    fInput = input[1];
    fOutput = output[0];
}

BackgroundChild::~BackgroundChild() {
    if (fInput >= 0) close(fInput);
    if (fOutput >= 0) close(fOutput);
    if (fPid > 0 && !fExitStatus) {
        kill(fPid, SIGTERM);
        waitFor(fPid);
    }
}

namespace {

// Reads a line from aDescriptor until aDeadline; nullopt when none came in time.
std::optional<std::string> readLineUntil(int aDescriptor, std::chrono::steady_clock::time_point aDeadline) {
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(aDeadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd descriptor{aDescriptor, POLLIN, 0};
        if (poll(&descriptor, 1, static_cast<int>(std::min<long>(left.count(), 500))) <= 0) continue;
        char c = 0;
        const ssize_t count = read(aDescriptor, &c, 1);
        if (count <= 0) throw std::runtime_error("the child closed its output before a whole line: " + line);
        if (c == '\n') return line;
        line += c;
    }
}

}  // namespace

std::string BackgroundChild::readLineFrom(int aDescriptor) {
    const auto line = readLineUntil(aDescriptor, std::chrono::steady_clock::now() + std::chrono::seconds(30));
    if (!line) throw std::runtime_error("no line within 30 s");
    return *line;
}

std::optional<std::string> BackgroundChild::readLineWithin(std::chrono::milliseconds aLimit) {
    return readLineUntil(fOutput, std::chrono::steady_clock::now() + aLimit);
}

void BackgroundChild::signal(int aSignal) {
    if (fPid > 0 && !fExitStatus) kill(fPid, aSignal);
}

ChildResult BackgroundChild::waitForExit() {
    ChildResult result;
    if (!readToEnd({{std::exchange(fOutput, -1), &result.output}}, std::chrono::steady_clock::now() + std::chrono::seconds(30))) {
        signal(SIGKILL);
    }
    result.exitStatus = fExitStatus ? *fExitStatus : waitFor(fPid);
    fPid = -1;
    return result;
}

std::optional<int> BackgroundChild::exitStatusIfEnded() {
    int status = 0;
    if (!fExitStatus && fPid > 0 && waitpid(fPid, &status, WNOHANG) == fPid) fExitStatus = exitStatusOf(status);
    return fExitStatus;
}

std::string BackgroundChild::readLine() { return readLineFrom(fOutput); }

void BackgroundChild::writeLine(const std::string& aLine) {
    const std::string data = aLine + "\n";
    if (write(fInput, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
        throw std::system_error(errno, std::generic_category(), "write to child");
    }
}

}  // namespace quelvane::testing
