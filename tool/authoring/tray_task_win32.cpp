#include "tool/authoring/tray_task_win32.h"

#include <utility>

namespace quelvane {

TrayTask::~TrayTask() {
    // The job's thread may not have a message queue yet, so the request is
    // posted until the job is done.
    while (fBusy) {
        if (const DWORD thread = fThreadId) PostThreadMessageW(thread, WM_QUIT, 0, 0);
        Sleep(20);
    }
    if (fThread.joinable()) fThread.join();
}

bool TrayTask::start(std::function<void()> aJob) {
    if (fBusy.exchange(true)) return false;
    if (fThread.joinable()) fThread.join();
    fThreadId = 0;
    fThread = std::thread([this, job = std::move(aJob)] {
        fThreadId = GetCurrentThreadId();
        job();
        fBusy = false;
    });
    return true;
}

void tellTrayUser(const std::wstring& aText) {
    MessageBoxW(nullptr, aText.c_str(), L"quelvane", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

}  // namespace quelvane
