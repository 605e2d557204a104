// Picking a window on Windows: low-level mouse and keyboard hooks, which see
// every click and key on the desktop from any program, a console one too;
// the picking click is kept from the window under it. The window under the
// click is WindowFromPoint's, taken up to its top-level ancestor.
#pragma once

#include "platform/window_picker.h"

namespace platform::win32 {

class Win32WindowPicker final : public WindowPicker {
public:
    // The hooks live on the calling thread, which pick() pumps; a WM_QUIT
    // posted to that thread (PostThreadMessageW) ends a pick as cancelled.
    PickedWindow pick(std::chrono::milliseconds aLimit, const std::function<void()>& anIsReady) override;
};

}  // namespace platform::win32
