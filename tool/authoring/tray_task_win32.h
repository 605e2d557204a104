// One job of quelvanew.exe's menu at a time (a pick, a dialog), on a thread
// of its own, so that the keeper keeps its titles while the user picks and
// types. Such a job ends at a WM_QUIT, as the picker's and the dialog's
// loops do; what it throws goes to the job's own handler.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace quelvane {

class TrayTask {
public:
    TrayTask() = default;
    // A job under way is told to end (as cancelled) and waited for.
    ~TrayTask();
    TrayTask(const TrayTask&) = delete;
    TrayTask& operator=(const TrayTask&) = delete;

    // Runs aJob on the task's thread; false while a job is under way.
    bool start(std::function<void()> aJob);

private:
    std::thread fThread;
    std::atomic<DWORD> fThreadId{0};
    std::atomic<bool> fBusy{false};
};

// A problem the user must see at once, as a box in front of every window.
void tellTrayUser(const std::wstring& aText);

inline std::wstring wideText(std::u16string_view aText) { return std::wstring(aText.begin(), aText.end()); }

}  // namespace quelvane
