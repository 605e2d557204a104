// One icon in the taskbar's notification area, for a window that gets its
// mouse and keyboard events as aCallbackMessage (version 4 of the protocol:
// the event in LOWORD(lParam), the anchor point in wParam).
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <string_view>

namespace platform::win32 {

class NotificationIcon {
public:
    // Not yet shown: see add().
    NotificationIcon(HWND aWindow, UINT aCallbackMessage);
    ~NotificationIcon() { remove(); }
    NotificationIcon(const NotificationIcon&) = delete;
    NotificationIcon& operator=(const NotificationIcon&) = delete;

    // Shows it, also again after the taskbar has restarted; false when
    // there is no taskbar (yet).
    bool add();
    void remove();
    bool shown() const { return fShown; }

    // The program's paused icon in place of its own, or its own again.
    void showPaused(bool aPaused);

    // The tooltip: cut to the 127 characters it can hold.
    void setTooltip(std::u16string_view aText);

    // A short notice beside the icon (a balloon, or a toast on newer
    // Windows): cut to the 255 characters it can hold.
    void showNotice(std::u16string_view aText);

private:
    NOTIFYICONDATAW data(UINT aFlags) const;

    HWND fWindow;
    UINT fCallbackMessage;
    HICON fIcon;
    HICON fOwnIcon;
    HICON fPausedIcon;
    std::wstring fTooltip;
    bool fShown = false;
};

}  // namespace platform::win32
