#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/text_encoding.h"

namespace unitWindowFinder {

// One catalogued window. It never changes after construction: renaming the
// window later does not update its record.
class TWindowRec {
public:
    TWindowRec(std::u16string anExeName, std::u16string aWinTitle, std::u16string aWinClass,
               std::uintptr_t aHandle, std::uint32_t aProcessId = 0, bool aVisible = true,
               std::u16string anInstanceName = {}, std::u16string aWindowRole = {})
        : fExeName(std::move(anExeName)),
          fWindowTitle(std::move(aWinTitle)),
          fWindowClass(std::move(aWinClass)),
          fInstanceName(std::move(anInstanceName)),
          fWindowRole(std::move(aWindowRole)),
          fCurrentHandle(aHandle),
          fProcessId(aProcessId),
          fVisible(aVisible) {}

    const std::u16string& exeName() const { return fExeName; }
    const std::u16string& windowTitle() const { return fWindowTitle; }
    const std::u16string& windowClass() const { return fWindowClass; }
    // X11's WM_CLASS instance and WM_WINDOW_ROLE; empty where there are none (Windows).
    const std::u16string& instanceName() const { return fInstanceName; }
    const std::u16string& windowRole() const { return fWindowRole; }
    std::uintptr_t currentHandle() const { return fCurrentHandle; }
    // The owning process as the catalogue saw it (0 when unknown): with the
    // class, it tells whether a handle still names the same window.
    std::uint32_t processId() const { return fProcessId; }
    // Shown on screen when read (see platform::WindowFacts).
    bool visible() const { return fVisible; }

    // Executable, title, class, instance and role in UTF-8, made at the
    // first ask and kept: regular expressions search UTF-8, and every rule of
    // a run asks again.
    const std::array<std::string, 5>& utf8Texts() const {
        if (!fUtf8Texts) {
            fUtf8Texts.emplace(std::array<std::string, 5>{platform::toUtf8(fExeName), platform::toUtf8(fWindowTitle),
                                                          platform::toUtf8(fWindowClass), platform::toUtf8(fInstanceName),
                                                          platform::toUtf8(fWindowRole)});
        }
        return *fUtf8Texts;
    }

private:
    std::u16string fExeName;
    std::u16string fWindowTitle;
    std::u16string fWindowClass;
    std::u16string fInstanceName;
    std::u16string fWindowRole;
    std::uintptr_t fCurrentHandle;
    std::uint32_t fProcessId;
    bool fVisible;
    mutable std::optional<std::array<std::string, 5>> fUtf8Texts;
};

}  // namespace unitWindowFinder
