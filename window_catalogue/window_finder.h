// The catalogue of the desktop's top-level windows and its searches.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"
#include "window_catalogue/combo_box.h"
#include "window_catalogue/command_lines.h"
#include "window_catalogue/notify_event.h"
#include "window_catalogue/window_criteria.h"
#include "window_catalogue/window_record.h"

namespace unitWindowFinder {

// Title given to a window that has no title text.
inline constexpr std::u16string_view kUntitled = u"(untitled)";

// Why an enumerated window is not in the catalogue.
enum class TExclusion { none, child, tool, windowManager, ambiguous, gone };

// One window the last load visited, catalogued or not, as it was read.
struct TVisitedWindow {
    platform::WindowHandle handle = 0;
    std::optional<platform::ProcessId> processId;  // nullopt when unknown or gone
    std::u16string exeName, windowTitle, windowClass;
    std::u16string instanceName, windowRole;  // see platform::WindowFacts
    // The executable of the process that frames the window for the one that
    // names it (exeName); nullopt for a window that is not framed so.
    std::optional<std::u16string> hostExeName;
    TExclusion reason = TExclusion::none;
    bool visible = true;  // shown on screen (see platform::WindowFacts)
    platform::WindowFacts::Cloaked cloaked = platform::WindowFacts::Cloaked::notApplicable;
};

class TWindowFinder {
public:
    // An empty catalogue of aDesktop's windows; aDesktop must outlive it.
    explicit TWindowFinder(platform::Desktop& aDesktop);
    ~TWindowFinder();
    TWindowFinder(const TWindowFinder&) = delete;
    TWindowFinder& operator=(const TWindowFinder&) = delete;

    // Frees every record; subscribers are not told.
    void clear();

    // Rebuilds the catalogue from the desktop, then tells the subscribers.
    // Records handed out before are freed.
    void loadWindowList();

    // One line "[exe] - title (Class class)" per window, carrying its handle.
    void loadComboWithList(TComboBox& aComboBox) const;

    void subscribe(const TNotifyEvent& aNotifyEvent);
    void unsubscribe(const TNotifyEvent& aNotifyEvent);

    // First record that every non-empty criterion matches; nullptr (or -1)
    // when none does.
    const TWindowRec* getWindow(const TWindowCriteria& aCriteria) const;
    std::int32_t getWindowIndex(const TWindowCriteria& aCriteria) const;

    // The same with exact criteria: whole strings, ASCII case folded.
    const TWindowRec* getWindow(std::u16string_view anExeName, std::u16string_view aWindowTitle,
                                std::u16string_view aWindowClass) const;
    std::int32_t getWindowIndex(std::u16string_view anExeName, std::u16string_view aWindowTitle,
                                std::u16string_view aWindowClass) const;

    // Every window that is neither a child nor a tool window and that every
    // non-empty criterion matches, the ambiguous ones included: in catalogue
    // order, windows that share a key among themselves by process id, then
    // by handle, so that the same windows come in the same order every time.
    std::vector<const TWindowRec*> getWindows(const TWindowCriteria& aCriteria) const;

    // What a rule of the first window takes: the first window in catalogue
    // order that aCriteria match and tell apart from every other window,
    // that is a catalogued window, or a twin when none of its twins matches
    // too (a command line can tell twins apart where executable, title and
    // class cannot). Twins the criteria do not tell apart are no rule's to
    // take, as in the catalogue. With aShownOnly, shown windows alone;
    // nullptr when there is none.
    const TWindowRec* getWindowToldApart(const TWindowCriteria& aCriteria, bool aShownOnly = false) const;

    // First record whose title contains the fragment (ASCII case folded);
    // -1 when none does, and for an empty fragment.
    std::int32_t getWindowIndex(std::u16string_view partialWindowTitle) const;

    // The command line of the window's process, read at the first ask and
    // kept until the next load: once per process, only when asked.
    const platform::ProcessCommandLine& commandLineOf(const TWindowRec& aWindow) const;
    // The window as criteria see it.
    TWindowTexts textsOf(const TWindowRec& aWindow) const;
    TCommandLines& commandLines() const { return fCommandLines; }

    // Throws std::out_of_range("Argument out of range") outside 0..count-1.
    const TWindowRec& getItem(std::int32_t index) const;
    const TWindowRec& items(std::int32_t index) const { return getItem(index); }
    std::int32_t count() const { return static_cast<std::int32_t>(fWindows.size()); }

    // Every window the last load visited, in enumeration order, with the
    // reason it was left out; what explains a window missing from the list.
    const std::vector<TVisitedWindow>& visitedWindows() const { return fVisited; }

private:
    void notifySubscribers();

    platform::Desktop& fDesktop;
    std::vector<TNotifyEvent> fSubscribers;
    std::vector<std::unique_ptr<TWindowRec>> fWindows;
    std::vector<std::unique_ptr<TWindowRec>> fTwins;  // the windows left out as ambiguous
    std::vector<const TWindowRec*> fEveryWindow;       // fWindows and fTwins, in getWindows' order
    // For each of fEveryWindow, the run of windows with its key it stands
    // in: the same number for the windows of one set of twins.
    std::vector<std::uint32_t> fKeyRunOf;
    std::vector<TVisitedWindow> fVisited;
    mutable TCommandLines fCommandLines;
};

}  // namespace unitWindowFinder
