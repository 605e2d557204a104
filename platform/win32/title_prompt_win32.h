// What the Windows title prompt's dialog shows, for whoever looks for it on
// the desktop (its tests, a user's scripts): its caption and the length its
// field takes from the keyboard.
#pragma once

#include <cstddef>

namespace platform::win32 {

inline constexpr const wchar_t* kTitlePromptCaption = L"quelvane";
inline constexpr std::size_t kTitlePromptLimit = 32767;

}  // namespace platform::win32
