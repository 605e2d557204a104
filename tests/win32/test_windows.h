// Real Win32 windows and processes for end-to-end tests: windows this test
// program owns, a copy of quelvane.exe in a directory of its own, and a way to
// run it while this program keeps answering its windows' messages.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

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

// A directory of its own holding a copy of quelvane.exe; removed with the object.
class ToolCopy {
public:
    explicit ToolCopy(const std::filesystem::path& aToolPath);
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

// Same, with standard output and error on this program's console (it must
// have one); returns the exit code.
DWORD runOnThisConsole(const std::filesystem::path& anExecutable, const std::wstring& someArguments,
                       const std::filesystem::path& aWorkingDirectory);

// Path of quelvane.exe under test, from the command line (a Linux path such as
// /work/build/quelvane.exe is mapped to Wine's Z: drive).
std::filesystem::path toolUnderTest();
void setToolUnderTest(const std::string& aPath);

// File name of this test program, as quelvane lists it.
std::wstring ownExeName();

// Text as the ANSI code page encodes it, as quelvane writes to a file.
std::string toAnsi(const std::wstring& aText);

}  // namespace quelvane::win32test
