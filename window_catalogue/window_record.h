#pragma once

#include <cstdint>
#include <string>

namespace unitWindowFinder {

// One catalogued window. It never changes after construction: renaming the
// window later does not update its record.
class TWindowRec {
public:
    TWindowRec(std::u16string anExeName, std::u16string aWinTitle, std::u16string aWinClass,
               std::uintptr_t aHandle, std::uint32_t aProcessId = 0, bool aVisible = true)
        : fExeName(std::move(anExeName)),
          fWindowTitle(std::move(aWinTitle)),
          fWindowClass(std::move(aWinClass)),
          fCurrentHandle(aHandle),
          fProcessId(aProcessId),
          fVisible(aVisible) {}

    const std::u16string& exeName() const { return fExeName; }
    const std::u16string& windowTitle() const { return fWindowTitle; }
    const std::u16string& windowClass() const { return fWindowClass; }
    std::uintptr_t currentHandle() const { return fCurrentHandle; }
    // The owning process as the catalogue saw it (0 when unknown): with the
    // class, it tells whether a handle still names the same window.
    std::uint32_t processId() const { return fProcessId; }
    // Shown on screen when read (see platform::WindowFacts).
    bool visible() const { return fVisible; }

private:
    std::u16string fExeName;
    std::u16string fWindowTitle;
    std::u16string fWindowClass;
    std::uintptr_t fCurrentHandle;
    std::uint32_t fProcessId;
    bool fVisible;
};

}  // namespace unitWindowFinder
