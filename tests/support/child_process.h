// Real processes for end-to-end tests on POSIX: run one to its end and take
// what it wrote, or keep one running and talk to it line by line.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quelvane::testing {

// Changes to the environment for a child: a value sets the variable, nullopt removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

struct ChildResult {
    int exitStatus = -1;  // the exit code, or 128 + the signal that ended it
    std::string output;
    std::string errors;
};

// Where a child's standard output goes: captured, a file, a pipe whose
// reading end is already closed, or nowhere (descriptor 1 closed).
struct StandardOutput {
    std::string file;           // when not empty, this file
    bool closedPipe = false;    // else when set, a pipe nobody reads
    bool closed = false;        // else when set, no descriptor 1 at all
};

// Runs someArguments[0] (searched in PATH) and waits, at most 60 s.
ChildResult runChild(const std::vector<std::string>& someArguments, const EnvironmentChanges& someChanges = {},
                     const StandardOutput& anOutput = {});

// A process that runs while the object lives; ended (SIGTERM) with it.
class BackgroundChild {
public:
    BackgroundChild(const std::vector<std::string>& someArguments, const EnvironmentChanges& someChanges = {},
                    int anExtraOutputDescriptor = -1);
    ~BackgroundChild();
    BackgroundChild(const BackgroundChild&) = delete;
    BackgroundChild& operator=(const BackgroundChild&) = delete;

    // The next line of its standard output, without the newline; throws when
    // none comes within 30 s.
    std::string readLine();
    // The next line if one comes within aLimit; throws when the output ends.
    std::optional<std::string> readLineWithin(std::chrono::milliseconds aLimit);
    void writeLine(const std::string& aLine);
    // Reads a line from aDescriptor (e.g. a pipe the child writes to), at most 30 s.
    static std::string readLineFrom(int aDescriptor);

    void signal(int aSignal);
    pid_t pid() const { return fPid; }
    // Its exit status once it has ended, without reading its output or
    // waiting; nullopt while it runs.
    std::optional<int> exitStatusIfEnded();
    // Waits, at most 30 s (then kills it), for the child to end, and returns
    // what it still wrote and its exit status (128 + the signal that ended it).
    ChildResult waitForExit();

private:
    pid_t fPid = -1;
    int fInput = -1;
    int fOutput = -1;
    std::optional<int> fExitStatus;  // once reaped
};

}  // namespace quelvane::testing
