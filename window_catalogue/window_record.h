#pragma once

#include <cstdint>
#include <string>

namespace unitWindowFinder {

// One catalogued window. It never changes after construction: renaming the
// window later does not update its record.
class TWindowRec {
public:
    TWindowRec(std::u16string anExeName, std::u16string aWinTitle, std::u16string aWinClass,
               std::uintptr_t aHandle)
        : fExeName(std::move(anExeName)),
          fWindowTitle(std::move(aWinTitle)),
          fWindowClass(std::move(aWinClass)),
          fCurrentHandle(aHandle) {}

    const std::u16string& exeName() const { return fExeName; }
    const std::u16string& windowTitle() const { return fWindowTitle; }
    const std::u16string& windowClass() const { return fWindowClass; }
    std::uintptr_t currentHandle() const { return fCurrentHandle; }

private:
    std::u16string fExeName;
    std::u16string fWindowTitle;
    std::u16string fWindowClass;
    std::uintptr_t fCurrentHandle;
};

}  // namespace unitWindowFinder
