// The prompt of a pick started from the keeper's menu, beside the pointer:
// a small topmost window of quelvane's own, shown at once once the pick is
// ready and gone with the object. The notification area's balloons come late
// (Wine's after two seconds) or not at all (Windows' quiet hours). Clicks go
// through it: it is never the window picked.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win32 {

class PickPromptWindow {
public:
    // The class other programs (and tests) find it by.
    static constexpr const wchar_t* kClassName = L"quelvane.pickPrompt";

    // On the thread that pumps the pick's messages; throws std::system_error
    // when the window cannot be made.
    explicit PickPromptWindow(std::u16string_view aText);
    ~PickPromptWindow();
    PickPromptWindow(const PickPromptWindow&) = delete;
    PickPromptWindow& operator=(const PickPromptWindow&) = delete;

private:
    static LRESULT CALLBACK procedure(HWND aWindow, UINT aMessage, WPARAM aWParam, LPARAM anLParam);

    std::wstring fText;
    HWND fWindow = nullptr;
};

}  // namespace platform::win32
