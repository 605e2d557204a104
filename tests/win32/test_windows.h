// Real Win32 windows and processes for end-to-end tests: windows this test
// program owns, a copy of quelvane.exe in a directory of its own, and a way to
// run it while this program keeps answering its windows' messages.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/unique_handle.h"

namespace quelvane::win32test {

// A top-level window of this process, destroyed with the object.
class OwnedWindow {
public:
    OwnedWindow(const std::wstring& aClassName, const std::wstring& aTitle, DWORD aStyle, DWORD anExStyle = 0);
    ~OwnedWindow();
    OwnedWindow(const OwnedWindow&) = delete;
    OwnedWindow& operator=(const OwnedWindow&) = delete;

    HWND handle() const { return fHandle; }
    std::wstring title() const;  // read back with GetWindowTextW

private:
    HWND fHandle = nullptr;
};

// Registers a window class of this process (once per name).
void registerWindowClass(const std::wstring& aClassName, WNDPROC aWindowProcedure = DefWindowProcW);

// aPrefix and a suffix no other name made by any test program on this
// machine has, whatever its Wine prefix (where process ids repeat).
std::wstring uniqueName(const std::wstring& aPrefix);

// A directory of its own holding a copy of quelvane.exe (or of another
// program, under aFileName); removed with the object.
class ToolCopy {
public:
    explicit ToolCopy(const std::filesystem::path& aToolPath, const std::wstring& aFileName = L"quelvane.exe");
    ~ToolCopy();
    ToolCopy(const ToolCopy&) = delete;
    ToolCopy& operator=(const ToolCopy&) = delete;

    const std::filesystem::path& directory() const { return fDirectory; }
    const std::filesystem::path& executable() const { return fExecutable; }

private:
    std::filesystem::path fDirectory;
    std::filesystem::path fExecutable;
};

struct ProcessResult {
    DWORD exitCode = 0;
    std::string output;  // standard output, bytes as written
    std::string errors;  // standard error
};

// Runs anExecutable with someArguments (already quoted as needed) from
// aWorkingDirectory, pumping this thread's messages until it exits.
ProcessResult runPumping(const std::filesystem::path& anExecutable, const std::wstring& someArguments,
                         const std::filesystem::path& aWorkingDirectory);

// Same, with standard output a pipe whose reading end is already closed.
ProcessResult runWithClosedStdout(const std::filesystem::path& anExecutable, const std::wstring& someArguments);
// Same, from aWorkingDirectory, with standard output a pipe of which only
// the first aLines lines are read (output holds them) before its reading end
// is closed, as `quelvane | head -n 3` closes it: what the child writes
// after that fails, or stays in the pipe, whichever comes first.
ProcessResult runReadingLines(const std::filesystem::path& anExecutable, const std::wstring& someArguments,
                              const std::filesystem::path& aWorkingDirectory, std::size_t aLines);

// A process whose standard output is a pipe of aPipeSize bytes, read here
// only as far as asked, a byte at a time: what it writes past that waits in
// the pipe, or, once the pipe is full, keeps it blocked in that write. Its
// standard error is a file beside it. Terminated at the end if it runs.
class StalledOutputProcess {
public:
    StalledOutputProcess(const std::filesystem::path& anExecutable, const std::wstring& someArguments,
                         const std::filesystem::path& aWorkingDirectory, DWORD aPipeSize);
    ~StalledOutputProcess();
    StalledOutputProcess(const StalledOutputProcess&) = delete;
    StalledOutputProcess& operator=(const StalledOutputProcess&) = delete;
    // Reads through the first line that is aLine (CR LF and all), keeping
    // this thread's windows answering: what was read, or nullopt when the
    // line did not come within aTimeout or the output ended first.
    std::optional<std::string> readThrough(const std::string& aLine, std::chrono::milliseconds aTimeout);
    // The bytes waiting in the pipe now (also those of a write not yet
    // done), and those bytes, left where they are.
    DWORD waitingBytes() const;
    std::string peekWaiting() const;
    // Keeps this thread's windows answering for as long as aCondition is
    // false, at most aTimeout: whether it came true.
    bool pumpUntil(const std::function<bool()>& aCondition, std::chrono::milliseconds aTimeout) const;
    bool running() const { return WaitForSingleObject(fProcess.get(), 0) == WAIT_TIMEOUT; }
    // As kill -9: ended at once, nothing of it runs on.
    void kill();

private:
    platform::win32::UniqueHandle fProcess;
    platform::win32::UniqueHandle fOutput;
    std::filesystem::path fErrorsPath;
};

// Same, with standard output and error on this program's console (it must
// have one); returns the exit code.
DWORD runOnThisConsole(const std::filesystem::path& anExecutable, const std::wstring& someArguments,
                       const std::filesystem::path& aWorkingDirectory);

// Runs the host's python3 (under Wine) on aScript, a host path, with the
// host path of anInputFile as its argument: its report's status and text.
ProcessResult runHostPython(const std::string& aScript, const std::filesystem::path& anInputFile,
                            const std::string& someOptions = "");

// A process that runs while the object lives, its standard input and output
// connected to this program: lines go in, and come out as it writes them.
// Its standard error is this program's. At the end its input is closed and,
// if it has not ended within a few seconds, it is terminated.
class RunningProcess {
public:
    // With anOutputFile, its standard output goes there, and the lines read
    // here are its standard error.
    RunningProcess(const std::filesystem::path& anExecutable, const std::vector<std::wstring>& someArguments,
                   const std::filesystem::path& aWorkingDirectory = {}, const std::filesystem::path& anOutputFile = {});
    ~RunningProcess();
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    void writeLine(const std::string& aLine);
    void closeInput();
    // Its next line (without CR LF); nullopt when none came within aTimeout,
    // or its output ended.
    std::optional<std::string> readLine(std::chrono::milliseconds aTimeout);
    // Its output has ended, and not with a line feed.
    bool outputEndedMidLine();
    // Its exit code; nullopt while it still runs after aTimeout. Keeps this
    // thread's windows answering meanwhile.
    std::optional<DWORD> waitForExit(std::chrono::milliseconds aTimeout);
    HANDLE process() const { return fProcess.get(); }

private:
    void readOutput();

    platform::win32::UniqueHandle fProcess;
    platform::win32::UniqueHandle fInput;
    platform::win32::UniqueHandle fOutput;
    std::mutex fGuard;
    std::condition_variable fArrived;
    std::deque<std::string> fLines;
    bool fOutputEnded = false;
    bool fOutputEndedMidLine = false;
    std::thread fReader;
};

// Under Wine: starts the host's xdotool with someArguments, on the display
// Wine uses (a click, a key). Wine gives no process to wait for with a host
// program: the caller waits for what it does.
void startXdotool(const std::wstring& someArguments);

// anArgument quoted for a Windows command line, so that it comes back whole.
std::wstring quoteArgument(const std::wstring& anArgument);

// Under Wine: sends aSignal (such as "INT") to every process of the machine
// whose command line holds aCommandLinePart, and returns how many. Wine turns
// a SIGINT into the console's CTRL_C_EVENT. A Wine program cannot learn the
// Linux process id of another, so processes are found by their command
// lines, which Wine shows in /proc: aCommandLinePart must name one alone.
int sendUnixSignal(const std::wstring& aCommandLinePart, const std::string& aSignal);

// Path of quelvane.exe under test, from the command line (a Linux path such as
// /work/build/quelvane.exe is mapped to Wine's Z: drive).
std::filesystem::path toolUnderTest();
void setToolUnderTest(const std::string& aPath);

// This test program's full path, and its file name, as quelvane lists it.
std::filesystem::path ownExecutable();
std::wstring ownExeName();

// Text as the ANSI code page encodes it, as quelvane writes to a file.
std::string toAnsi(const std::wstring& aText);

std::string toUtf8(const std::wstring& aText);
std::wstring fromUtf8(const std::string& aText);

}  // namespace quelvane::win32test
