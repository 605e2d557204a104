// An X11 desktop through XCB, in the catalogue's terms: the root window's
// children (or the client windows inside window-manager frames) are the
// top-level windows; EWMH window types and states mark tool windows; the
// X-Resource extension names the owning process.
#pragma once

#include "platform/desktop.h"
#include "platform/x11/atoms.h"
#include "platform/x11/client_tree.h"
#include "platform/x11/window_names.h"
#include "platform/x11/window_facts_reader.h"
#include "platform/x11/xcb_connection.h"
#include "platform/x11/xlib_text.h"

namespace platform::x11 {

class X11Desktop final : public Desktop {
public:
    // Connects to aDisplay; throws DesktopUnavailable when it cannot.
    explicit X11Desktop(const std::string& aDisplay);

    void enumerateWindows(const WindowVisitor& aVisitor) override;
    void enumerateWindowsWithRecords(const RecordedWindowVisitor& aVisitor) override;
    std::optional<WindowFacts> windowFacts(WindowHandle aHandle) override;
    std::optional<std::u16string> wholeTitle(WindowHandle aHandle) override;
    std::optional<WindowHandle> activeWindow() override;
    std::unique_ptr<ProcessSnapshot> snapshotProcesses() override;
    ProcessCommandLine commandLineOf(ProcessId aProcessId) override;
    std::uint64_t processStartTime(ProcessId aProcessId) override;
    SetTitleResult setWindowText(WindowHandle aHandle, const std::u16string& aText) override;
    // _NET_WM_ICON_NAME and WM_ICON_NAME, as IconNames numbers them (window_names.h).
    std::optional<IconNames> iconNames(WindowHandle aHandle, std::u16string_view aTitle) override;
    SetTitleResult retitle(WindowHandle aHandle, const std::u16string& aText, const TitleRecord& aRecord) override;
    SetTitleResult giveBackTitle(WindowHandle aHandle, const std::u16string& anAppTitle,
                                 const TitleRecord* aRecord) override;
    // The record is a property of our own on the client window, in UTF-8:
    // it goes with the window, and any client on the display may read it.
    std::optional<TitleRecord> titleRecord(WindowHandle aHandle) override;
    std::vector<std::optional<TitleRecord>> titleRecords(const std::vector<WindowHandle>& someWindows) override;
    bool storeTitleRecord(WindowHandle aHandle, const TitleRecord& aRecord) override;
    void eraseTitleRecord(WindowHandle aHandle) override;
    SetTitleResult windowGone() const override { return SetTitleResult::gone(XCB_WINDOW); }  // BadWindow
    bool hasInstanceAndRole() const override { return true; }
    std::unique_ptr<DesktopWatch> watch(const std::vector<std::filesystem::path>& someRuleFiles) override;

private:
    // What a title change does to one icon name.
    enum class IconNameWrite : std::uint8_t { keep, set, remove };
    // Writes aText as the window's title (unless not aTitleToo), and each
    // icon name as told, in one round trip; someNames are the window's names
    // just before.
    SetTitleResult writeNames(WindowHandle aHandle, const WindowNames& someNames, const std::u16string& aText,
                              IconNameWrite aNetWmIconName, IconNameWrite aWmIconName, bool aTitleToo = true);

    XcbConnection fConnection;
    Atoms fAtoms;
    XlibTextConverter fXlibText;  // COMPOUND_TEXT, through Xlib on the same display
    ClientTree fClientTree;
    WindowFactsReader fFactsReader;
};

}  // namespace platform::x11
