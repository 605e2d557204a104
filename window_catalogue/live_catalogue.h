// The catalogue kept up to date window by window, for a tool that stays
// running: each change of one window costs a read of that window and a few
// steps in a sorted structure, never a rebuild. It follows the same rules as
// a load: child and tool windows are out, and so is every window whose key
// (exe|title|class under the locale comparison) another window shares; the
// rest are in ascending key order.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/desktop.h"
#include "window_catalogue/command_lines.h"
#include "window_catalogue/window_criteria.h"
#include "window_catalogue/window_finder.h"

namespace unitWindowFinder {

class TLiveCatalogue {
public:
    struct Window {
        platform::WindowHandle handle = 0;
        platform::ProcessId processId = 0;
        std::u16string exeName;
        std::u16string title;        // as the window has it (may be empty)
        std::u16string windowTitle;  // as the catalogue shows it: "(untitled)" for an empty title
        std::u16string windowClass;
        std::u16string instanceName, windowRole;  // see platform::WindowFacts
        bool eligible = false;  // neither a child nor a tool window
        bool visible = true;    // shown on screen (see platform::WindowFacts)
        std::string sortKey;    // of exe|windowTitle|class, when eligible
    };

    // aDesktop must outlive the catalogue.
    explicit TLiveCatalogue(platform::Desktop& aDesktop);

    // Starts again from what a load visited, without reading the desktop again.
    void reset(const std::vector<TVisitedWindow>& someWindows);

    // Reads the window again (it is added when new, dropped when gone).
    // Returns the windows whose place in the catalogue may differ now: this
    // one when anything about it changed, and every window that became or
    // stopped being its twin. Empty when nothing changed.
    std::vector<platform::WindowHandle> refresh(platform::WindowHandle aHandle);

    // Drops the window. Returns it and the windows it was a twin of; empty
    // when it was not known.
    std::vector<platform::WindowHandle> remove(platform::WindowHandle aHandle);

    // nullptr when the window is not known (or gone).
    const Window* find(platform::WindowHandle aHandle) const;

    // Known, eligible and the only window with its key.
    bool isCatalogued(platform::WindowHandle aHandle) const;
    // Known and neither a child nor a tool window: catalogued or a twin.
    bool isEligible(platform::WindowHandle aHandle) const;

    // Every eligible window, catalogued or a twin, in key order (twins by
    // handle).
    std::vector<platform::WindowHandle> eligible() const;

    // The first window in key order that aMatcher accepts and tells apart
    // from every other (catalogued, or a twin none of whose twins it accepts
    // too, as TWindowFinder::getWindowToldApart) and that isTaken does not
    // claim; nullptr when there is none.
    template <class IsTaken>
    const Window* firstMatch(const TCriteriaMatcher& aMatcher, const IsTaken& isTaken) const {
        for (const auto& [key, handles] : fKeys) {
            if (handles.size() == 1) {
                const platform::WindowHandle handle = *handles.begin();
                if (isTaken(handle)) continue;
                const Window& window = fWindows.at(handle);
                if (aMatcher.matches(textsOf(window))) return &window;
                continue;
            }
            const Window* matched = nullptr;
            std::size_t matches = 0;
            for (const platform::WindowHandle handle : handles) {
                const Window& window = fWindows.at(handle);
                if (!aMatcher.matches(textsOf(window))) continue;
                matched = &window;
                if (++matches > 1) break;
            }
            if (matches == 1 && !isTaken(matched->handle)) return matched;
        }
        return nullptr;
    }

    // The window as criteria see it; its command line is read when a
    // criterion asks, once per process while the process lives.
    TWindowTexts textsOf(const Window& aWindow) const {
        TWindowTexts texts{aWindow.exeName, aWindow.windowTitle, aWindow.windowClass, aWindow.processId,
                           &fCommandLines};
        texts.instanceName = aWindow.instanceName;
        texts.windowRole = aWindow.windowRole;
        return texts;
    }
    TCommandLines& commandLines() const { return fCommandLines; }

    // Every catalogued window, in key order.
    std::vector<platform::WindowHandle> catalogued() const;
    // Every window that shares its key with another (ambiguous), in key order.
    std::vector<platform::WindowHandle> twins() const;

    std::size_t size() const { return fWindows.size(); }

private:
    void insertKey(const Window& aWindow, std::vector<platform::WindowHandle>& someAffected);
    void eraseKey(const Window& aWindow, std::vector<platform::WindowHandle>& someAffected);
    void place(Window aWindow, std::vector<platform::WindowHandle>& someAffected);
    std::u16string exeNameOf(platform::ProcessId aProcessId);

    platform::Desktop& fDesktop;
    std::unordered_map<platform::WindowHandle, Window> fWindows;
    // Sort key -> the eligible windows that have it. One window: catalogued;
    // more: all of them ambiguous. A set: a twin among thousands leaves in
    // log time.
    std::map<std::string, std::set<platform::WindowHandle>> fKeys;
    mutable TCommandLines fCommandLines;
};

}  // namespace unitWindowFinder
