#include "platform/win32/notification_icon.h"

#include <shellapi.h>

#include <algorithm>

#include "platform/win32/resource_ids.h"
#include "platform/win32/wide_text.h"

namespace platform::win32 {
namespace {

constexpr UINT kIconId = 1;

// One of the program's own small icons; the system's application icon (or,
// paused, its warning icon) for a program without them (a test program).
// Shared icons: the system frees them.
HICON smallIcon(int anId, LPCWSTR aStandIn) {
    const auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(anId), IMAGE_ICON,
                                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                    LR_SHARED));
    return icon != nullptr ? icon : LoadIconW(nullptr, aStandIn);
}

}  // namespace

NotificationIcon::NotificationIcon(HWND aWindow, UINT aCallbackMessage)
    : fWindow(aWindow),
      fCallbackMessage(aCallbackMessage),
      fIcon(smallIcon(QUELVANE_ICON, IDI_APPLICATION)),
      fOwnIcon(fIcon),
      fPausedIcon(smallIcon(QUELVANE_PAUSED_ICON, IDI_WARNING)) {}

void NotificationIcon::showPaused(bool aPaused) {
    const HICON wanted = aPaused ? fPausedIcon : fOwnIcon;
    if (wanted == fIcon) return;
    fIcon = wanted;
    if (!fShown) return;
    NOTIFYICONDATAW icon = data(NIF_ICON);
    Shell_NotifyIconW(NIM_MODIFY, &icon);
}

NOTIFYICONDATAW NotificationIcon::data(UINT aFlags) const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = fWindow;
    data.uID = kIconId;
    data.uFlags = aFlags;
    data.uCallbackMessage = fCallbackMessage;
    data.hIcon = fIcon;
    const std::size_t length = std::min(fTooltip.size(), std::size(data.szTip) - 1);
    std::copy_n(fTooltip.begin(), length, data.szTip);
    data.szTip[length] = L'\0';
    return data;
}

bool NotificationIcon::add() {
    // After a taskbar restart the old icon has gone with the old taskbar,
    // and removing it fails harmlessly; else it must go before it is added.
    remove();
    NOTIFYICONDATAW icon = data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    fShown = Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;
    if (!fShown) return false;
    icon.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &icon);
    return true;
}

void NotificationIcon::remove() {
    if (!fShown) return;
    NOTIFYICONDATAW icon = data(0);
    Shell_NotifyIconW(NIM_DELETE, &icon);
    fShown = false;
}

void NotificationIcon::setTooltip(std::u16string_view aText) {
    constexpr std::size_t kMostCharacters = 127;
    std::size_t length = std::min(aText.size(), kMostCharacters);
    // Never half a surrogate pair.
    if (length < aText.size() && length > 0 && aText[length - 1] >= 0xD800 && aText[length - 1] <= 0xDBFF) --length;
    fTooltip = toWide(aText.substr(0, length));
    if (!fShown) return;
    NOTIFYICONDATAW icon = data(NIF_TIP | NIF_SHOWTIP);
    Shell_NotifyIconW(NIM_MODIFY, &icon);
}

void NotificationIcon::showNotice(std::u16string_view aText) {
    if (!fShown) return;
    NOTIFYICONDATAW icon = data(NIF_INFO);
    std::size_t length = std::min(aText.size(), std::size(icon.szInfo) - 1);
    if (length < aText.size() && length > 0 && aText[length - 1] >= 0xD800 && aText[length - 1] <= 0xDBFF) --length;
    std::copy_n(aText.begin(), length, icon.szInfo);
    icon.szInfo[length] = L'\0';
    std::copy_n(L"quelvane", 9, icon.szInfoTitle);
    icon.dwInfoFlags = NIIF_INFO;
    Shell_NotifyIconW(NIM_MODIFY, &icon);
}

}  // namespace platform::win32
