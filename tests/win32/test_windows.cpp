/*
 * Starts programs with their standard streams led to files, pipes or a console, and gathers their
 * output and exit codes while windows of the calling thread go on answering messages. Runs that
 * return a finished result wait through waitPumping, directly or by way of startAndWait;
 * RunningProcess and StalledOutputProcess instead keep a child between calls. A pipe breaks only
 * when the last copy of its writing end is closed, so this program drops its own copy once the
 * child has started. Host programs under Wine give no process to wait for, so sendUnixSignal and
 * runHostPython poll for a file the program leaves behind. setToolUnderTest has to run before
 * toolUnderTest is asked.
 */
#include "tests/win32/test_windows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

#include "platform/win32/last_error.h"

namespace quelvane::win32test {
namespace {

using platform::win32::throwLastError;
using platform::win32::UniqueHandle;

// Empty until setToolUnderTest fills it; toolUnderTest takes an empty path as a missing command
// line argument.
std::filesystem::path gToolUnderTest;

// Empties the calling thread's queue and returns without blocking. Messages sent from other
// processes are also delivered inside PeekMessageW, so a child that queries one of our windows
// gets its answer here. Window procedures therefore run in the middle of whatever wait calls this.
void dispatchWaitingMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Keeps this thread's windows answering while waiting for aProcess.
DWORD waitPumping(HANDLE aProcess) {
    for (;;) {
        // The result is WAIT_OBJECT_0 when the process has ended and WAIT_OBJECT_0 + 1 when
        // messages have come. If both hold, the lower index wins, so a finished process is noticed
        // first.
        const DWORD woken = MsgWaitForMultipleObjects(1, &aProcess, FALSE, 60000, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0) break;
        if (woken == WAIT_TIMEOUT) {
            TerminateProcess(aProcess, 99);
            throw std::runtime_error("the process under test did not finish within 60 s");
        }
        // The queue has to be emptied, not just relieved of one message: the wait above wakes for
        // new input only, and messages already seen but left behind would not wake it again.
        dispatchWaitingMessages();
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(aProcess, &exitCode);
    return exitCode;
}

// Creates or empties the file and returns a handle a child can inherit. Inheritance is set through
// the security attributes, so no separate makeInheritable call is needed.
UniqueHandle inheritableFile(const std::filesystem::path& aPath) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    UniqueHandle file(CreateFileW(aPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
    if (!file) throwLastError("CreateFileW");
    return file;
}

// Binary mode keeps CR LF as the child wrote it. A file that cannot be opened reads as an empty
// string, not as an error.
std::string readAll(const std::filesystem::path& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a child to its end on handles the caller owns. anOutput and anErrors must be inheritable
// and stay open during the call. someArguments goes into the command line verbatim, so the caller
// does the quoting; only the executable's path is quoted here.
DWORD startAndWait(const std::filesystem::path& anExecutable, const std::wstring& someArguments,
                   const std::filesystem::path& aWorkingDirectory, HANDLE anOutput, HANDLE anErrors) {
    std::wstring commandLine = L"\"" + anExecutable.wstring() + L"\" " + someArguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = anOutput;
    startup.hStdError = anErrors;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the mutable data() of a local string.
    // TRUE lets the child inherit every inheritable handle of this process, not just the three
    // named in startup, which is why pipe ends meant for this side must not be inheritable.
    if (!CreateProcessW(anExecutable.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        aWorkingDirectory.c_str(), &startup, &process)) {
        throwLastError("CreateProcessW");
    }
    // Both handles are owned before the wait, so they are closed also when waitPumping throws.
    const UniqueHandle thread(process.hThread);
    const UniqueHandle child(process.hProcess);
    return waitPumping(child.get());
}

struct Pipe {
    UniqueHandle readEnd;
    UniqueHandle writeEnd;
};

// Null security attributes leave both ends uninheritable; the caller marks just the child's end
// with makeInheritable.
Pipe makePipe() {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) throwLastError("CreatePipe");
    return Pipe{UniqueHandle(readEnd), UniqueHandle(writeEnd)};
}

void makeInheritable(const UniqueHandle& aHandle) {
    if (!SetHandleInformation(aHandle.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        throwLastError("SetHandleInformation");
    }
}

}  // namespace

// Connects the pipes, starts the child, keeps this side's ends and leaves the reading to a thread.
// The child's ends belong to the local Pipe objects and an optional file handle, all closed when
// the constructor returns.
RunningProcess::RunningProcess(const std::filesystem::path& anExecutable, const std::vector<std::wstring>& someArguments,
                               const std::filesystem::path& aWorkingDirectory, const std::filesystem::path& anOutputFile) {
    Pipe input = makePipe();
    Pipe output = makePipe();
    // Only the child's ends are inherited, so that its output ends when it does.
    makeInheritable(input.readEnd);
    makeInheritable(output.writeEnd);
    UniqueHandle outputFile;
    if (!anOutputFile.empty()) {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        outputFile = UniqueHandle(CreateFileW(anOutputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!outputFile) throwLastError("CreateFileW " + anOutputFile.string());
    }
    // CreateProcessW gets no application name below, so it takes the program from the first word
    // of this line; the quoting keeps a path with spaces in one piece.
    std::wstring commandLine = quoteArgument(anExecutable.wstring());
    for (const std::wstring& argument : someArguments) commandLine += L" " + quoteArgument(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.readEnd.get();
    // The pipe carries one stream only: standard output normally, or standard error when the
    // output goes to a file.
    startup.hStdOutput = outputFile ? outputFile.get() : output.writeEnd.get();
    startup.hStdError = outputFile ? output.writeEnd.get() : GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        aWorkingDirectory.empty() ? nullptr : aWorkingDirectory.c_str(), &startup, &process)) {
        throwLastError("CreateProcessW " + anExecutable.string());
    }
    const UniqueHandle thread(process.hThread);
    fProcess = UniqueHandle(process.hProcess);  // none for a Linux program started by Wine
    // Only this side's ends move into the object. Were the child's writing end kept as well,
    // ReadFile in readOutput would never see the output end, and the join in the destructor would
    // hang.
    fInput = std::move(input.writeEnd);
    fOutput = std::move(output.readEnd);
    // Started last, when fOutput is in place and nothing more can throw: a joinable std::thread
    // destroyed during unwinding would end the program. The thread holds this, so the object must
    // stay where it is.
    fReader = std::thread([this] { readOutput(); });
}

// The order matters: closing the input lets a child that reads to the end finish by itself, then
// it gets five seconds, then it is terminated. waitForExit dispatches messages, so window
// procedures can run during this destructor.
RunningProcess::~RunningProcess() {
    closeInput();
    if (fProcess && !waitForExit(std::chrono::seconds(5))) {
        TerminateProcess(fProcess.get(), 99);
        WaitForSingleObject(fProcess.get(), 5000);
    }
    // readOutput returns once the pipe breaks, so the join comes after the child's end. Where
    // there is no process handle, this join is the only wait for the program.
    fReader.join();
}

// Runs on fReader and cuts the byte stream into lines. partial carries an unfinished line from one
// read to the next: after "ab\r\ncd" the line "ab" is queued and "cd" kept, and a following "e\n"
// completes "cde".
void RunningProcess::readOutput() {
    std::string partial;
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(fOutput.get(), buffer, sizeof(buffer), &count, nullptr) && count > 0) {
        partial.append(buffer, count);
        std::size_t end = 0;
        // Taken after ReadFile has returned, so readLine can fetch queued lines while this thread
        // is blocked waiting for more output.
        const std::lock_guard<std::mutex> lock(fGuard);
        while ((end = partial.find('\n')) != std::string::npos) {
            std::string line = partial.substr(0, end);
            // Takes off one carriage return at most, so lines ending in a bare line feed come
            // through unchanged.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            fLines.push_back(std::move(line));
            partial.erase(0, end + 1);
        }
        fArrived.notify_all();
    }
    // The last piece and the end flags change under one lock, so a reader that sees fOutputEnded
    // also finds the unfinished line in the queue. That piece is kept as it came, with any
    // carriage return.
    const std::lock_guard<std::mutex> lock(fGuard);
    if (!partial.empty()) fLines.push_back(partial);
    fOutputEndedMidLine = !partial.empty();
    fOutputEnded = true;
    fArrived.notify_all();
}

// Adds a bare line feed, not CR LF. The write blocks while the pipe is full and the child does not
// read, and this thread's windows do not answer during that time. It throws when the child has
// already closed its input.
void RunningProcess::writeLine(const std::string& aLine) {
    const std::string data = aLine + "\n";
    DWORD written = 0;
    if (!WriteFile(fInput.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr) ||
        written != data.size()) {
        throwLastError("write to a child's standard input");
    }
}

// This is the only writing end, since the child did not inherit it, so the child reads what is
// still in the pipe and then meets the end of its input.
void RunningProcess::closeInput() { fInput.reset(); }

// Lines already queued are still handed out after the output has ended; only an empty queue gives
// nullopt. Unlike waitForExit this dispatches no messages, so a child waiting for an answer from
// one of this thread's windows makes no progress meanwhile.
std::optional<std::string> RunningProcess::readLine(std::chrono::milliseconds aTimeout) {
    std::unique_lock<std::mutex> lock(fGuard);
    fArrived.wait_for(lock, aTimeout, [this] { return !fLines.empty() || fOutputEnded; });
    if (fLines.empty()) return std::nullopt;
    std::string line = std::move(fLines.front());
    fLines.pop_front();
    return line;
}

// Also false while the output is still open, so the answer counts only once the output has ended.
bool RunningProcess::outputEndedMidLine() {
    const std::lock_guard<std::mutex> lock(fGuard);
    return fOutputEndedMidLine;
}

// The deadline is fixed before the loop and the remaining time worked out anew on each pass, so a
// stream of window messages does not lengthen the wait. A timeout of zero just asks whether the
// process has ended.
std::optional<DWORD> RunningProcess::waitForExit(std::chrono::milliseconds aTimeout) {
    if (!fProcess) throw std::logic_error("Wine gives no process handle for a Linux program");
    const auto deadline = std::chrono::steady_clock::now() + aTimeout;
    const HANDLE process = fProcess.get();
    for (;;) {
        // Rounding up turns a remaining 0.4 ms into 1 instead of 0, so the wait does not give up
        // before the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Past the deadline the difference is negative, and -3 cast to DWORD would be a wait of
        // 4294967293 ms; the maximum with 0 prevents that.
        const DWORD woken = MsgWaitForMultipleObjects(1, &process, FALSE, static_cast<DWORD>(std::max<long long>(left.count(), 0)),
                                                      QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0) break;
        if (woken == WAIT_TIMEOUT) return std::nullopt;
        if (woken == WAIT_FAILED) throwLastError("MsgWaitForMultipleObjects");
        dispatchWaitingMessages();
    }
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process, &exitCode)) throwLastError("GetExitCodeProcess");
    return exitCode;
}

// The rules CommandLineToArgvW reads by: backslashes are literal unless they
// come before a quote, where each pair gives one.
std::wstring quoteArgument(const std::wstring& anArgument) {
    // The quotes are put on even when not needed, so an empty argument becomes "" and keeps its
    // place in the command line.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : anArgument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // The backslashes held back are written once the character after them is known. Before a
        // quote, n of them become 2n + 1: one backslash and a quote turn into three backslashes
        // and a quote, read back as the original two characters. Before any other character they
        // stay as they are.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// A shell script finds the processes, signals them and writes one process id per line, and the
// lines are counted here. The echo follows a successful kill only, so a process that refused the
// signal is not counted. The text is matched literally, and within a single argument, because
// /proc separates arguments with NUL and grep -z takes each as a record of its own.
int sendUnixSignal(const std::wstring& aCommandLinePart, const std::string& aSignal) {
    // The shell's own command line holds aCommandLinePart too: it leaves
    // itself out, and grep's comes after the list was taken. Wine hands a
    // Linux program no pipe of ours, so the answer comes in a file under /tmp
    // (Wine's Z:\tmp), which appears whole once the shell is done.
    static const std::wstring script =
        L"grep -lzF -e \"$1\" /proc/[0-9]*/cmdline 2>/dev/null > \"$3.list\"; "
        L"while read -r f; do pid=${f#/proc/}; pid=${pid%/cmdline}; "
        L"[ \"$pid\" = \"$$\" ] || { kill -s \"$2\" \"$pid\" && echo \"$pid\"; }; done < \"$3.list\" > \"$3.part\"; "
        L"rm -f \"$3.list\"; mv \"$3.part\" \"$3\"";
    // Tells calls within this process apart; the process id in the name separates test programs
    // running at the same time.
    static std::atomic<int> calls{0};
    const std::wstring name =
        L"quelvane-signal-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++calls);
    const std::filesystem::path answer = L"Z:\\tmp\\" + name;
    std::wstring commandLine = quoteArgument(L"/bin/sh");
    // After -c and the script, "sh" becomes $0, so the text to look for is $1, the signal $2 and
    // the answer's path $3. aSignal is widened character by character, which suits plain ASCII
    // names.
    for (const std::wstring& argument :
         {std::wstring(L"-c"), script, std::wstring(L"sh"), aCommandLinePart, std::wstring(aSignal.begin(), aSignal.end()),
          L"/tmp/" + name}) {
        commandLine += L" " + quoteArgument(argument);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        throwLastError("CreateProcessW /bin/sh");
    }
    const UniqueHandle thread(process.hThread);
    const UniqueHandle child(process.hProcess);  // none: Wine keeps no handle to a Linux process
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The file's appearance is the only sign that the shell is done. Sleep dispatches no messages,
    // so this thread's windows do not answer here.
    while (!std::filesystem::exists(answer)) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("/bin/sh did not answer in 30 s");
        Sleep(20);
    }
    std::ifstream lines(answer);
    int signalled = 0;
    for (std::string line; std::getline(lines, line);) ++signalled;
    // Windows refuses to delete a file that a stream still holds open, so the stream is closed
    // first.
    lines.close();
    std::filesystem::remove(answer);
    return signalled;
}

// The first call for a name decides its window procedure; a later call with another procedure
// returns without changing it. The lock is held through the registration, so a second thread
// cannot return before the class exists.
void registerWindowClass(const std::wstring& aClassName, WNDPROC aWindowProcedure) {
    static std::mutex guard;
    static std::set<std::wstring> registered;
    const std::lock_guard<std::mutex> lock(guard);
    if (!registered.insert(aClassName).second) return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = aWindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = aClassName.c_str();
    if (!RegisterClassExW(&windowClass)) throwLastError("RegisterClassExW");
}

OwnedWindow::OwnedWindow(const std::wstring& aClassName, const std::wstring& aTitle, DWORD aStyle, DWORD anExStyle) {
    // Uses the default window procedure unless the class is already registered: a test that wants
    // its own must call registerWindowClass with this name before making the window.
    registerWindowClass(aClassName);
    // The window belongs to the creating thread, which has to dispatch its messages. It is visible
    // only if aStyle includes WS_VISIBLE.
    fHandle = CreateWindowExW(anExStyle, aClassName.c_str(), aTitle.c_str(), aStyle, 10, 10, 200, 100, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    if (fHandle == nullptr) throwLastError("CreateWindowExW");
}

// DestroyWindow works only on the thread that created the window, so the object must be destroyed
// there too.
OwnedWindow::~OwnedWindow() {
    if (fHandle != nullptr) DestroyWindow(fHandle);
}

// The buffer includes the terminating null, so a longer title is cut to 4095 characters. An empty
// title and a failed call both give an empty string.
std::wstring OwnedWindow::title() const {
    wchar_t buffer[4096];
    const int length = GetWindowTextW(fHandle, buffer, 4096);
    return std::wstring(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
}

// The counter separates calls in one process even within the same clock tick, and the ticks
// separate programs that have equal process ids. A prefix "p" gives a name like p-1234-1-987654.
std::wstring uniqueName(const std::wstring& aPrefix) {
    static std::atomic<int> names{0};
    LARGE_INTEGER ticks{};
    QueryPerformanceCounter(&ticks);
    return aPrefix + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++names) + L"-" +
           std::to_wstring(ticks.QuadPart);
}

ToolCopy::ToolCopy(const std::filesystem::path& aToolPath, const std::wstring& aFileName) {
    // Its path tells its process apart in /proc (sendUnixSignal).
    fDirectory = std::filesystem::temp_directory_path() / uniqueName(L"quelvane-e2e");
    std::filesystem::remove_all(fDirectory);
    std::filesystem::create_directories(fDirectory);
    fExecutable = fDirectory / aFileName;
    std::filesystem::copy_file(aToolPath, fExecutable);
}

// Takes an error code because a destructor must not throw. Windows does not delete the file of a
// running program, so a process started from this copy has to end before the object goes, or the
// directory stays.
ToolCopy::~ToolCopy() {
    std::error_code ignored;
    std::filesystem::remove_all(fDirectory, ignored);
}

// Output goes to files, not pipes, so a child that writes a lot never blocks while this thread
// only dispatches messages. The file names are fixed, so two runs must not overlap in one working
// directory.
ProcessResult runPumping(const std::filesystem::path& anExecutable, const std::wstring& someArguments,
                         const std::filesystem::path& aWorkingDirectory) {
    const auto outputPath = aWorkingDirectory / L"captured-stdout.txt";
    const auto errorsPath = aWorkingDirectory / L"captured-stderr.txt";
    ProcessResult result;
    {
        // The handles live in this block alone: they are closed before the files are read and
        // removed below.
        const UniqueHandle output = inheritableFile(outputPath);
        const UniqueHandle errors = inheritableFile(errorsPath);
        result.exitCode = startAndWait(anExecutable, someArguments, aWorkingDirectory, output.get(), errors.get());
    }
    result.output = readAll(outputPath);
    result.errors = readAll(errorsPath);
    std::filesystem::remove(outputPath);
    std::filesystem::remove(errorsPath);
    return result;
}

// Runs in the executable's own directory and leaves the output field empty, as there is nothing to
// read it from.
ProcessResult runWithClosedStdout(const std::filesystem::path& anExecutable, const std::wstring& someArguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throwLastError("CreatePipe");
    // Both ends were created inheritable, so this has to happen before the child starts; otherwise
    // it would inherit a reading end and its writes could succeed.
    CloseHandle(readEnd);  // nobody will read what the child writes
    const UniqueHandle output(writeEnd);
    const auto directory = anExecutable.parent_path();
    const auto errorsPath = directory / L"captured-stderr.txt";
    ProcessResult result;
    {
        const UniqueHandle errors = inheritableFile(errorsPath);
        result.exitCode = startAndWait(anExecutable, someArguments, directory, output.get(), errors.get());
    }
    result.errors = readAll(errorsPath);
    std::filesystem::remove(errorsPath);
    return result;
}

// Polls the pipe so that messages are served between reads, then closes the reading end and waits
// for the exit code. With aLines 0 nothing is read and the pipe is closed straight away.
ProcessResult runReadingLines(const std::filesystem::path& anExecutable, const std::wstring& someArguments,
                              const std::filesystem::path& aWorkingDirectory, std::size_t aLines) {
    Pipe output = makePipe();
    makeInheritable(output.writeEnd);  // the child's end alone: the pipe breaks when it ends
    const auto errorsPath = aWorkingDirectory / L"captured-stderr.txt";
    ProcessResult result;
    {
        const UniqueHandle errors = inheritableFile(errorsPath);
        std::wstring commandLine = L"\"" + anExecutable.wstring() + L"\" " + someArguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output.writeEnd.get();
        startup.hStdError = errors.get();
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(anExecutable.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                            aWorkingDirectory.c_str(), &startup, &process)) {
            throwLastError("CreateProcessW");
        }
        const UniqueHandle thread(process.hThread);
        const UniqueHandle child(process.hProcess);
        // Without this, the copy held here would keep the pipe whole after the child's end, and
        // the loop below could not tell that no more is coming.
        output.writeEnd.reset();
        // Read what has come, keeping this thread's windows answering, until
        // aLines lines are in or the child has ended (the pipe is broken).
        const HANDLE waitFor = child.get();
        std::size_t lines = 0;
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60); lines < aLines;) {
            DWORD available = 0;
            // PeekNamedPipe returns at once where ReadFile would block and leave the windows
            // unanswered. It fails when the child's end is closed and the pipe is drained, so
            // output written just before the exit is still read.
            if (!PeekNamedPipe(output.readEnd.get(), nullptr, 0, nullptr, &available, nullptr)) break;
            if (available == 0) {
                if (std::chrono::steady_clock::now() >= end) {
                    TerminateProcess(child.get(), 99);
                    throw std::runtime_error("the process under test wrote too few lines within 60 s");
                }
                // Data arriving in the pipe does not wake this wait, so it lasts at most 10 ms
                // before the next look. A message or the end of the child cuts it short.
                MsgWaitForMultipleObjects(1, &waitFor, FALSE, 10, QS_ALLINPUT);
                dispatchWaitingMessages();
                continue;
            }
            // One byte at a time: nothing past the last line taken is read.
            char byte = 0;
            DWORD count = 0;
            if (!ReadFile(output.readEnd.get(), &byte, 1, &count, nullptr) || count == 0) break;
            result.output.push_back(byte);
            if (byte == '\n') ++lines;
        }
        // Must come before the wait: with the reading end open and nobody reading, a child with
        // more to write would block on a full pipe and not exit.
        output.readEnd.reset();
        result.exitCode = waitPumping(child.get());
    }
    result.errors = readAll(errorsPath);
    std::filesystem::remove(errorsPath);
    return result;
}

// Starts the child and returns without waiting. The local copies of the writing end and the errors
// file are closed on return, so the pipe breaks when the child ends. CreatePipe takes aPipeSize as
// a suggestion.
StalledOutputProcess::StalledOutputProcess(const std::filesystem::path& anExecutable, const std::wstring& someArguments,
                                           const std::filesystem::path& aWorkingDirectory, DWORD aPipeSize)
    : fErrorsPath(aWorkingDirectory / L"stalled-stderr.txt") {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, aPipeSize)) throwLastError("CreatePipe");
    fOutput = UniqueHandle(readEnd);
    const UniqueHandle childsEnd(writeEnd);
    makeInheritable(childsEnd);
    const UniqueHandle errors = inheritableFile(fErrorsPath);
    std::wstring commandLine = L"\"" + anExecutable.wstring() + L"\" " + someArguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = childsEnd.get();
    startup.hStdError = errors.get();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(anExecutable.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        aWorkingDirectory.c_str(), &startup, &process)) {
        throwLastError("CreateProcessW");
    }
    CloseHandle(process.hThread);
    fProcess = UniqueHandle(process.hProcess);
}

StalledOutputProcess::~StalledOutputProcess() {
    // The child goes before the pipe: were the reading end closed first, a blocked write would
    // fail and the child would run on. The errors file comes last because the child holds it open
    // until it ends.
    kill();
    fOutput.reset();
    std::error_code ignored;
    std::filesystem::remove(fErrorsPath, ignored);
}

// The condition is checked before the clock, so one that already holds gives true even with a
// timeout of zero. It is called on this thread after every wait of at most 10 ms, and the end of
// the process does not stop the loop.
bool StalledOutputProcess::pumpUntil(const std::function<bool()>& aCondition, std::chrono::milliseconds aTimeout) const {
    const HANDLE process = fProcess.get();
    for (const auto end = std::chrono::steady_clock::now() + aTimeout; !aCondition();) {
        if (std::chrono::steady_clock::now() >= end) return false;
        MsgWaitForMultipleObjects(1, &process, FALSE, 10, QS_ALLINPUT);
        dispatchWaitingMessages();
    }
    return true;
}

// Uses pumpUntil with a condition that does the reading itself. Bytes taken before a timeout or
// the end of the output are gone from the pipe and are not returned.
std::optional<std::string> StalledOutputProcess::readThrough(const std::string& aLine, std::chrono::milliseconds aTimeout) {
    std::string read;
    const std::string wanted = aLine + "\r\n";
    bool ended = false;
    const auto lineIn = [&] {
        // The match must be a whole line, beginning where this read began or after a line feed.
        // For "ok", the bytes "a\r\nok\r\n" match, while "not ok\r\n" does not.
        if (read.ends_with(wanted) && (read.size() == wanted.size() || read[read.size() - wanted.size() - 1] == '\n')) {
            return true;
        }
        // Whatever has come, a byte at a time: nothing past the line is taken.
        DWORD available = 0;
        // A broken pipe counts as a met condition to leave pumpUntil at once; the check of ended
        // after it turns that into nullopt.
        if (!PeekNamedPipe(fOutput.get(), nullptr, 0, nullptr, &available, nullptr)) ended = true;
        if (ended) return true;
        // Reads no more bytes than were reported waiting, so ReadFile does not block and messages
        // are served again soon.
        while (available-- > 0) {
            char byte = 0;
            DWORD count = 0;
            if (!ReadFile(fOutput.get(), &byte, 1, &count, nullptr) || count == 0) return ended = true;
            read.push_back(byte);
            if (read.ends_with(wanted) && (read.size() == wanted.size() || read[read.size() - wanted.size() - 1] == '\n')) {
                return true;
            }
        }
        return false;
    };
    if (!pumpUntil(lineIn, aTimeout) || ended) return std::nullopt;
    return read;
}

// A broken pipe also gives 0, so 0 does not tell a quiet child from one that has ended.
DWORD StalledOutputProcess::waitingBytes() const {
    DWORD available = 0;
    if (!PeekNamedPipe(fOutput.get(), nullptr, 0, nullptr, &available, nullptr)) return 0;
    return available;
}

// Two looks at the pipe: the first sizes the buffer, the second copies without removing. If 10
// bytes wait at first and 14 by the second look, the first 10 are returned.
std::string StalledOutputProcess::peekWaiting() const {
    std::string bytes(waitingBytes(), '\0');
    DWORD count = 0;
    if (bytes.empty() ||
        !PeekNamedPipe(fOutput.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr, nullptr)) {
        return {};
    }
    bytes.resize(count);
    return bytes;
}

void StalledOutputProcess::kill() {
    if (!fProcess || !running()) return;
    TerminateProcess(fProcess.get(), 137);
    // TerminateProcess returns before the process is gone; the wait lets running() report its end
    // afterwards. A second call to kill finds it ended and does nothing.
    WaitForSingleObject(fProcess.get(), 10000);
}

// CONOUT$ names the console's screen buffer even when this program's own standard output is
// redirected. One inheritable handle serves as both output and error.
DWORD runOnThisConsole(const std::filesystem::path& anExecutable, const std::wstring& someArguments,
                       const std::filesystem::path& aWorkingDirectory) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    const UniqueHandle console(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
    if (!console) throwLastError("CreateFileW CONOUT$");
    return startAndWait(anExecutable, someArguments, aWorkingDirectory, console.get(), console.get());
}

// Translates both paths for the host, starts python3 and waits for the report file. The first line
// of the report is the status and the rest the text, which goes to output or errors accordingly.
ProcessResult runHostPython(const std::string& aScript, const std::filesystem::path& anInputFile,
                            const std::string& someOptions) {
    // Wine starts a host (Unix) program as it starts a Windows one, but hands
    // it neither the standard handles nor a process to wait for: paths go in
    // as the host's, and the script writes its report to a file whole.
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    // Wine's kernel32.dll exports this function and that of Windows does not, so a null result
    // means the program is not running under Wine.
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixFileName == nullptr) throw std::runtime_error("host programs run only under Wine");
    const auto hostPath = [&](const std::filesystem::path& aPath) {
        char* name = unixFileName(aPath.c_str());
        if (name == nullptr) throw std::runtime_error("no host path for " + aPath.string());
        std::string path(name);
        // The name was allocated on the process heap and belongs to the caller, so it is freed
        // here once copied into path.
        HeapFree(GetProcessHeap(), 0, name);
        return path;
    };
    const auto reportPath = anInputFile.parent_path() / L"python-report.txt";
    // The loop below takes the file's existence as the sign of completion, so a report from an
    // earlier run must be gone before python3 starts.
    std::filesystem::remove(reportPath);
    const std::filesystem::path python = std::filesystem::path(L"Z:" + fromUtf8(QUELVANE_HOST_PYTHON)).make_preferred();
    // The script receives someOptions first, then the input path and the report path. someOptions
    // is not quoted, so it can hold several arguments; when empty it leaves only an extra space.
    std::wstring commandLine = L"python3 \"" + fromUtf8(aScript) + L"\" " + fromUtf8(someOptions) + L" \"" +
                               fromUtf8(hostPath(anInputFile)) +
                               L"\" \"" + fromUtf8(hostPath(reportPath)) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(python.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        throwLastError("CreateProcessW");
    }
    const UniqueHandle thread(process.hThread);
    const UniqueHandle child(process.hProcess);  // not waitable for a host program
    const ULONGLONG deadline = GetTickCount64() + 30000;
    while (!std::filesystem::exists(reportPath)) {
        if (GetTickCount64() > deadline) throw std::runtime_error("python3 wrote no report within 30 s");
        // With no handle to wait for, this wakes on a message or after 50 ms, whichever is first,
        // and then looks for the report again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    const std::string report = readAll(reportPath);
    std::filesystem::remove(reportPath);
    const std::size_t firstLineEnd = report.find('\n');
    ProcessResult result;
    // "0\nfine\n" gives exit code 0 and the output "fine\n". Any other first line gives 1, so
    // "2\nbad" ends as exit code 1 with "bad" in errors. Without a line feed the code is 1 and the
    // text empty.
    result.exitCode = report.starts_with("0\n") ? 0 : 1;
    (result.exitCode == 0 ? result.output : result.errors) =
        firstLineEnd == std::string::npos ? std::string() : report.substr(firstLineEnd + 1);
    return result;
}

// someArguments is passed on unquoted. Closing the handles does not stop the program; it only
// gives up the means to wait for it.
void startXdotool(const std::wstring& someArguments) {
    std::wstring commandLine = L"xdotool " + someArguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"Z:\\usr\\bin\\xdotool", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        throwLastError("CreateProcessW xdotool");
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// The first conversion call measures, the second fills. The length is passed explicitly, so size
// counts no terminating null and nulls inside the text survive. Empty text returns early because
// the function treats a length of 0 as an error.
std::string toUtf8(const std::wstring& aText) {
    if (aText.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), bytes.data(), size, nullptr,
                        nullptr);
    return bytes;
}

// The reverse of toUtf8, in the same two steps. With flags 0, invalid bytes do not fail the
// conversion but become replacement characters.
std::wstring fromUtf8(const std::string& aText) {
    if (aText.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), text.data(), size);
    return text;
}

void setToolUnderTest(const std::string& aPath) {
    std::string path = aPath;
    if (!path.empty() && path.front() == '/') path = "Z:" + path;  // Wine maps the Linux root to Z:
    // make_preferred turns slashes into backslashes: /work/a.exe becomes Z:/work/a.exe and then
    // Z:\work\a.exe.
    gToolUnderTest = std::filesystem::path(path).make_preferred();
}

std::filesystem::path toolUnderTest() {
    if (gToolUnderTest.empty()) throw std::runtime_error("usage: win32_end_to_end_tests PATH-TO-quelvane.exe");
    return gToolUnderTest;
}

std::filesystem::path ownExecutable() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // length leaves out the terminating null, and a failed call gives 0 and so an empty path.
    return std::wstring(path, length);
}

std::wstring ownExeName() { return ownExecutable().filename().wstring(); }

// The result depends on the machine's ANSI code page. Characters it lacks are replaced, so the
// text may not convert back to what it was.
std::string toAnsi(const std::wstring& aText) {
    if (aText.empty()) return {};
    const int size = WideCharToMultiByte(CP_ACP, 0, aText.data(), static_cast<int>(aText.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, aText.data(), static_cast<int>(aText.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

}  // namespace quelvane::win32test
