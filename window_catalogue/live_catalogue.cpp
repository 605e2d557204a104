#include "window_catalogue/live_catalogue.h"

#include <algorithm>

#include "window_catalogue/window_key.h"

namespace unitWindowFinder {

TLiveCatalogue::TLiveCatalogue(platform::Desktop& aDesktop)
    : fDesktop(aDesktop), fCommandLines(aDesktop, TCommandLines::Lifetime::long_lived) {}

void TLiveCatalogue::reset(const std::vector<TVisitedWindow>& someWindows) {
    fWindows.clear();
    fKeys.clear();
    std::vector<platform::WindowHandle> ignored;
    for (const TVisitedWindow& visited : someWindows) {
        if (visited.reason == TExclusion::gone) continue;
        Window window;
        window.handle = visited.handle;
        window.processId = visited.processId.value_or(0);
        window.exeName = visited.exeName;
        window.windowTitle = visited.windowTitle;
        // The load shows an empty title as "(untitled)"; a real "(untitled)"
        // title reads the same to every rule, so either is fine here.
        window.title = visited.windowTitle == kUntitled ? std::u16string() : visited.windowTitle;
        window.windowClass = visited.windowClass;
        window.instanceName = visited.instanceName;
        window.windowRole = visited.windowRole;
        window.eligible = visited.reason != TExclusion::child && visited.reason != TExclusion::tool &&
                          visited.reason != TExclusion::windowManager;
        window.visible = visited.visible;
        place(std::move(window), ignored);
    }
}

std::vector<platform::WindowHandle> TLiveCatalogue::refresh(platform::WindowHandle aHandle) {
    const std::optional<platform::WindowFacts> facts = fDesktop.windowFacts(aHandle);
    if (!facts) return remove(aHandle);

    const auto known = fWindows.find(aHandle);
    Window window;
    window.handle = aHandle;
    window.processId = facts->processId;
    // The owner of a known window does not change; a process lookup is only
    // needed for a window seen for the first time.
    window.exeName = known != fWindows.end() && known->second.processId == facts->processId
                         ? known->second.exeName
                         : exeNameOf(facts->processId);
    window.title = facts->title;
    window.windowTitle = facts->title.empty() ? std::u16string(kUntitled) : facts->title;
    window.windowClass = facts->windowClass;
    window.instanceName = facts->instanceName;
    window.windowRole = facts->windowRole;
    window.eligible = !facts->child && !facts->tool && !facts->windowManager;
    window.visible = facts->visible;
    if (known != fWindows.end()) {
        const Window& before = known->second;
        if (before.exeName == window.exeName && before.title == window.title &&
            before.windowClass == window.windowClass && before.instanceName == window.instanceName &&
            before.windowRole == window.windowRole && before.eligible == window.eligible &&
            before.visible == window.visible &&
            before.processId == window.processId) {
            return {};
        }
    }
    std::vector<platform::WindowHandle> affected{aHandle};
    if (known != fWindows.end()) {
        eraseKey(known->second, affected);
        fWindows.erase(known);
    }
    place(std::move(window), affected);
    return affected;
}

std::vector<platform::WindowHandle> TLiveCatalogue::remove(platform::WindowHandle aHandle) {
    const auto known = fWindows.find(aHandle);
    if (known == fWindows.end()) return {};
    std::vector<platform::WindowHandle> affected{aHandle};
    eraseKey(known->second, affected);
    fWindows.erase(known);
    return affected;
}

const TLiveCatalogue::Window* TLiveCatalogue::find(platform::WindowHandle aHandle) const {
    const auto known = fWindows.find(aHandle);
    return known == fWindows.end() ? nullptr : &known->second;
}

bool TLiveCatalogue::isCatalogued(platform::WindowHandle aHandle) const {
    const Window* window = find(aHandle);
    if (window == nullptr || !window->eligible) return false;
    const auto key = fKeys.find(window->sortKey);
    return key != fKeys.end() && key->second.size() == 1;
}

bool TLiveCatalogue::isEligible(platform::WindowHandle aHandle) const {
    const Window* window = find(aHandle);
    return window != nullptr && window->eligible;
}

std::vector<platform::WindowHandle> TLiveCatalogue::eligible() const {
    std::vector<platform::WindowHandle> handles;
    for (const auto& [key, sharing] : fKeys) handles.insert(handles.end(), sharing.begin(), sharing.end());
    return handles;
}

std::vector<platform::WindowHandle> TLiveCatalogue::catalogued() const {
    std::vector<platform::WindowHandle> handles;
    for (const auto& [key, sharing] : fKeys) {
        if (sharing.size() == 1) handles.push_back(*sharing.begin());
    }
    return handles;
}

std::vector<platform::WindowHandle> TLiveCatalogue::twins() const {
    std::vector<platform::WindowHandle> handles;
    for (const auto& [key, sharing] : fKeys) {
        if (sharing.size() > 1) handles.insert(handles.end(), sharing.begin(), sharing.end());
    }
    return handles;
}

void TLiveCatalogue::place(Window aWindow, std::vector<platform::WindowHandle>& someAffected) {
    if (aWindow.eligible) aWindow.sortKey = windowSortKey(aWindow.exeName, aWindow.windowTitle, aWindow.windowClass);
    const auto [placed, inserted] = fWindows.insert_or_assign(aWindow.handle, std::move(aWindow));
    if (placed->second.eligible) insertKey(placed->second, someAffected);
}

// A second window with a key makes the first ambiguous; a third changes
// nothing for the others.
void TLiveCatalogue::insertKey(const Window& aWindow, std::vector<platform::WindowHandle>& someAffected) {
    std::set<platform::WindowHandle>& sharing = fKeys[aWindow.sortKey];
    if (sharing.size() == 1) someAffected.push_back(*sharing.begin());
    sharing.insert(aWindow.handle);
}

// The last twin left becomes unambiguous.
void TLiveCatalogue::eraseKey(const Window& aWindow, std::vector<platform::WindowHandle>& someAffected) {
    if (!aWindow.eligible) return;
    const auto key = fKeys.find(aWindow.sortKey);
    if (key == fKeys.end()) return;
    std::set<platform::WindowHandle>& sharing = key->second;
    sharing.erase(aWindow.handle);
    if (sharing.size() == 1) someAffected.push_back(*sharing.begin());
    if (sharing.empty()) fKeys.erase(key);
}

std::u16string TLiveCatalogue::exeNameOf(platform::ProcessId aProcessId) {
    const std::unique_ptr<platform::ProcessSnapshot> snapshot = fDesktop.snapshotProcesses();
    return snapshot ? snapshot->exeNameOf(aProcessId) : std::u16string();
}

}  // namespace unitWindowFinder
