// A second process for the tests, started from this same test program with
// kHelperOption: it owns windows, or watches the desktop, on command. Its
// windows' events come from another process, as quelvane hears an
// application's, and a console control request can reach it without ending
// the tests.
//
// Its windows behave as Windows' own DefWindowProc does and Wine's does not:
// every title change is announced with EVENT_OBJECT_NAMECHANGE.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/win32/test_windows.h"

namespace quelvane::win32test {

inline constexpr const char* kHelperOption = "--helper";

// The helper's side: obeys commands from standard input, one per line, and
// answers each with one line, until its input ends. Returns the exit status.
int runAsHelper();

// The tests' side.
class WindowHelper {
public:
    // The helper runs anExecutable, a copy of this test program (by default
    // the program itself), so that its windows may belong to another
    // executable's process.
    explicit WindowHelper(const std::filesystem::path& anExecutable = ownExecutable());
    ~WindowHelper() = default;
    WindowHelper(const WindowHelper&) = delete;
    WindowHelper& operator=(const WindowHelper&) = delete;

    // A top-level window of class aClass, not shown.
    HWND open(const std::string& aName, const std::string& aClass, const std::wstring& aTitle);
    // The same, but announcing no title change, even on Windows (its class
    // must be one of its own).
    HWND openSilent(const std::string& aName, const std::string& aClass, const std::wstring& aTitle);
    // A child window of aParent.
    HWND openChild(const std::string& aName, const std::string& aParent, const std::wstring& aTitle);
    // A visible child window of class aClass in aParent, a window of any process.
    HWND openChildOf(const std::string& aName, const std::string& aClass, HWND aParent, const std::wstring& aTitle);
    // As the application itself would: SetWindowTextW, announced.
    void setTitle(const std::string& aName, const std::wstring& aTitle);
    void close(const std::string& aName);
    // SetParent, announced with EVENT_OBJECT_PARENTCHANGE as Windows does;
    // an empty parent makes the window top-level again.
    void reparent(const std::string& aName, const std::string& aParent);
    // The same into aParent, a window of any process.
    void reparentInto(const std::string& aName, HWND aParent);
    // The window stops being shown, or is shown again, announced only with
    // EVENT_OBJECT_CLOAKED or UNCLOAKED, as Windows cloaks a window.
    void cloak(const std::string& aName, bool aCloaked);
    // From now on the window answers every title set from outside with
    // aTitle, at once; an empty title ends that.
    void fightWith(const std::string& aName, const std::wstring& aTitle);
    // How many titles other processes have set on the window so far.
    int titlesSetFromOutside(const std::string& aName);

    // The helper watches the desktop (platform::Desktop::watch) and waits on
    // it, as quelvane does, so that it can be sent console control requests.
    void watch(const std::wstring& aRuleFile);
    // Starts a wait of at most aTimeout; its report comes with waitReport().
    void startWait(std::chrono::milliseconds aTimeout);
    std::string waitReport(std::chrono::milliseconds aTimeout);

    // The argument that tells this helper's process apart (for sendUnixSignal).
    const std::wstring& token() const { return fToken; }
    DWORD processId() const { return GetProcessId(fProcess.process()); }

private:
    std::string ask(const std::string& aCommand);

    std::wstring fToken;
    RunningProcess fProcess;
};

}  // namespace quelvane::win32test
