// Apps of the Windows app model are shown in a frame that ApplicationFrameHost.exe
// owns; the app's own process owns the core window that the frame holds.
#pragma once

namespace platform::win32 {

inline constexpr wchar_t kAppFrameClass[] = L"ApplicationFrameWindow";
inline constexpr wchar_t kCoreWindowClass[] = L"Windows.UI.Core.CoreWindow";

}  // namespace platform::win32
