#include "platform/memory/memory_desktop.h"

#include "platform/process_table.h"

#include <stdexcept>

namespace platform::memory {
namespace {

// What a read through the platform's fixed text buffer keeps.
std::u16string throughTextBuffer(const std::u16string& aText) { return aText.substr(0, kWindowTextBuffer - 1); }

}  // namespace

WindowHandle MemoryDesktop::addWindow(WindowSpec aSpec) {
    const WindowHandle handle = kFirstHandle + fWindows.size() * kHandleStep;
    fWindows.push_back(Window{handle, std::move(aSpec), false, std::nullopt, false, std::nullopt});
    return handle;
}

void MemoryDesktop::addProcess(ProcessId aProcessId, std::u16string anExeName) {
    fProcesses[aProcessId] = std::move(anExeName);
}

void MemoryDesktop::removeProcess(ProcessId aProcessId) { fProcesses.erase(aProcessId); }

void MemoryDesktop::destroyWindow(WindowHandle aHandle) { windowRef(aHandle).vanished = true; }

void MemoryDesktop::refuseTitleChanges(WindowHandle aHandle, std::uint32_t anErrorCode) {
    windowRef(aHandle).refusalCode = anErrorCode;
}

void MemoryDesktop::vanishAfterReads(WindowHandle aHandle, int aReads) { windowRef(aHandle).readsBeforeVanishing = aReads; }

void MemoryDesktop::hangWindow(WindowHandle aHandle) { windowRef(aHandle).hung = true; }

const MemoryDesktop::Window& MemoryDesktop::window(WindowHandle aHandle) const {
    return const_cast<MemoryDesktop*>(this)->windowRef(aHandle);
}

// Handles are given out in steps from kFirstHandle, so a handle's window is
// found by arithmetic, not by a search: lookups stay constant with 10,000 windows.
MemoryDesktop::Window* MemoryDesktop::findWindow(WindowHandle aHandle) {
    if (aHandle < kFirstHandle || (aHandle - kFirstHandle) % kHandleStep != 0) return nullptr;
    const std::size_t index = (aHandle - kFirstHandle) / kHandleStep;
    return index < fWindows.size() ? &fWindows[index] : nullptr;
}

MemoryDesktop::Window& MemoryDesktop::windowRef(WindowHandle aHandle) {
    Window* found = findWindow(aHandle);
    if (found == nullptr) throw std::invalid_argument("no such window on the in-memory desktop");
    return *found;
}

MemoryDesktop::Window* MemoryDesktop::liveWindow(WindowHandle aHandle) {
    Window* found = findWindow(aHandle);
    return found == nullptr || found->vanished ? nullptr : found;
}

void MemoryDesktop::enumerateWindows(const WindowVisitor& aVisitor) {
    ++fEnumerations;
    // By index: the hook may add windows while the walk goes on.
    for (std::size_t i = 0; i < fWindows.size(); ++i) {
        const WindowHandle handle = fWindows[i].handle;
        if (fWindows[i].vanished) continue;
        if (fEnumerationHook) fEnumerationHook(handle);
        aVisitor(handle);
    }
}

MemoryDesktop::Window* MemoryDesktop::readWindow(WindowHandle aHandle) {
    Window* found = liveWindow(aHandle);
    if (found != nullptr && found->readsBeforeVanishing && (*found->readsBeforeVanishing)-- == 0) {
        found->vanished = true;
        return nullptr;
    }
    return found;
}

std::optional<WindowInfo> MemoryDesktop::windowInfo(WindowHandle aHandle) {
    Window* found = readWindow(aHandle);
    if (found == nullptr) return std::nullopt;
    return WindowInfo{found->spec.style, found->spec.exStyle};
}

std::u16string MemoryDesktop::windowText(WindowHandle aHandle) {
    Window* found = readWindow(aHandle);
    return found == nullptr ? std::u16string() : throughTextBuffer(found->spec.title);
}

std::optional<std::u16string> MemoryDesktop::className(WindowHandle aHandle) {
    Window* found = readWindow(aHandle);
    if (found == nullptr) return std::nullopt;
    return throughTextBuffer(found->spec.className);
}

std::optional<ProcessId> MemoryDesktop::windowProcessId(WindowHandle aHandle) {
    Window* found = readWindow(aHandle);
    if (found == nullptr) return std::nullopt;
    return found->spec.processId;
}

std::unique_ptr<ProcessSnapshot> MemoryDesktop::snapshotProcesses() {
    ++fSnapshotsTaken;
    if (fSnapshotsFail) return nullptr;
    return std::make_unique<ProcessTable>(
        std::unordered_map<ProcessId, std::u16string>(fProcesses.begin(), fProcesses.end()));
}

std::optional<std::uint32_t> MemoryDesktop::setWindowText(WindowHandle aHandle, const std::u16string& aText) {
    Window* found = liveWindow(aHandle);
    if (found == nullptr) return kErrorInvalidWindowHandle;
    if (found->hung) return kErrorTimeout;
    if (found->refusalCode) return found->refusalCode;
    found->spec.title = aText;
    return std::nullopt;
}

}  // namespace platform::memory
