// The desktop of the calling thread, through the Win32 window services and the
// Toolhelp process snapshot.
#pragma once

#include <chrono>

#include "platform/desktop.h"
#include "platform/win32/title_record_files.h"

namespace platform::win32 {

class Win32Desktop final : public Desktop {
public:
    // How long a title change may wait for the window's thread to answer.
    static constexpr std::chrono::milliseconds kSetTitleTimeout{5000};

    void enumerateWindows(const WindowVisitor& aVisitor) override;
    std::optional<WindowFacts> windowFacts(WindowHandle aHandle) override;
    std::optional<std::u16string> wholeTitle(WindowHandle aHandle) override;
    std::optional<WindowHandle> activeWindow() override;
    bool windowExists(WindowHandle aHandle) override;
    std::vector<WindowHandle> missingWindows(const std::vector<WindowHandle>& someWindows) override;
    std::unique_ptr<ProcessSnapshot> snapshotProcesses() override;
    ProcessCommandLine commandLineOf(ProcessId aProcessId) override;
    std::uint64_t processStartTime(ProcessId aProcessId) override;
    SetTitleResult setWindowText(WindowHandle aHandle, const std::u16string& aText) override;
    std::optional<TitleRecord> titleRecord(WindowHandle aHandle) override;
    bool storeTitleRecord(WindowHandle aHandle, const TitleRecord& aRecord) override;
    void eraseTitleRecord(WindowHandle aHandle) override;
    std::optional<std::u16string> titleRecordsUnavailable() const override { return fRecords.unavailable(); }
    SetTitleResult windowGone() const override;
    std::unique_ptr<DesktopWatch> watch(const std::vector<std::filesystem::path>& someRuleFiles) override;

private:
    TitleRecordFiles fRecords;
};

}  // namespace platform::win32
