// The narrow seam between the tool and a desktop: the window and process
// services the catalogue, the renaming and the watching need, and nothing
// more. Backends translate their native state into these neutral facts.
// One backend per platform (Win32, X11, and an in-memory desktop for tests);
// openDesktop() in desktop_selection.h is the one place that picks one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The desktop cannot be reached, or was lost during the run. The message says
// which desktop and why; the run must end with it, never go on as if the
// desktop were empty. Backends throw it from any operation.
class DesktopUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using WindowHandle = std::uintptr_t;
using ProcessId = std::uint32_t;

class DesktopWatch;

// Window texts are read through a buffer of this many UTF-16 units, so at
// most kWindowTextBuffer - 1 of them are kept.
inline constexpr std::size_t kWindowTextBuffer = 256;

// The most of a title wholeTitle reads: an application's title is kept
// whole on the record up to this (X11 titles may be longer than the 32,767
// units of a Windows command line); a hostile window's huge one is cut.
inline constexpr std::size_t kLongestWholeTitle = 131072;

// What a read keeps of aText: at most kWindowTextBuffer - 1 units, never a
// character cut in two (a surrogate pair across the limit is left out whole;
// a read cannot tell it from a lone first half there).
// A title the tool wrote reads back as this.
inline std::u16string_view keptByRead(std::u16string_view aText) {
    if (aText.size() < kWindowTextBuffer) return aText;
    std::size_t kept = kWindowTextBuffer - 1;
    if (aText[kept - 1] >= 0xD800 && aText[kept - 1] <= 0xDBFF) --kept;
    return aText.substr(0, kept);
}

// What the catalogue knows of one top-level window, read at one moment.
struct WindowFacts {
    bool child = false;          // a child window (never catalogued)
    bool tool = false;           // a tool window: palette, utility, menu... (never catalogued)
    // The window manager's own (X11: its _NET_SUPPORTING_WM_CHECK window and
    // its override-redirect popups): no application's, never catalogued.
    bool windowManager = false;
    std::u16string title;        // at most kWindowTextBuffer - 1 units; empty when it has none
    std::u16string windowClass;  // at most kWindowTextBuffer - 1 units
    ProcessId processId = 0;     // 0 when unknown
    // A window framed by a host process on behalf of an application (the
    // Windows app model's ApplicationFrameHost.exe): processId is then the
    // application's process, the one users mean, and this the host's. 0 for
    // every other window.
    ProcessId hostProcessId = 0;
    // Shown on screen: X11, mapped and viewable, or normal on the desktop in
    // front while the window manager is still showing it; Windows, visible and
    // not cloaked. Hidden helper windows (IME, message windows) are false.
    bool visible = true;
    // Why Windows' compositor keeps a visible window from being shown (another
    // virtual desktop, a suspended app); notApplicable where there is no such thing.
    enum class Cloaked : std::uint8_t { notApplicable, none, app, shell, inherited };
    Cloaked cloaked = Cloaked::notApplicable;
    // X11: the instance part of WM_CLASS (xterm -name NAME) and
    // WM_WINDOW_ROLE, at most kWindowTextBuffer - 1 units each. Windows has
    // neither: empty there.
    std::u16string instanceName{};
    std::u16string windowRole{};
    bool operator==(const WindowFacts&) const = default;
};

// How a window's icon names (X11: _NET_WM_ICON_NAME and WM_ICON_NAME, what a
// minimised window shows) stood before the tool first renamed it.
struct IconNames {
    // They were the title, or unset: they are given the tool's titles too
    // (a minimised window shows its icon name). False: one was set apart from
    // the title, and the tool leaves them alone.
    bool followTitle = false;
    // Of those, the ones the window had none of, a bit each as the backend
    // numbers them: given back, they are taken away again, not set.
    std::uint8_t unset = 0;
    bool operator==(const IconNames&) const = default;
};

// What the tool leaves on a window it renames, so that a later run knows the
// title the application set itself: the title written, and the application's
// own title at that moment (empty for none). It dies with the window.
// It is left before the title changes, so it also names the title the window
// showed then (previous): a run that ends between the two leaves a window
// that still reads as before, and still has its application's title on record.
// It also says how the window's icon names stood then, so that they come
// back as they were.
struct TitleRecord {
    std::u16string written;
    std::u16string appTitle;
    std::u16string previous;
    // nullopt: the window has no icon names apart from its title (Windows),
    // or the record does not say (one left by an older quelvane).
    std::optional<IconNames> iconNames{};
    bool operator==(const TitleRecord&) const = default;
};

// The most of a command line commandLineOf keeps, in UTF-16 units: as long as
// Windows lets a command line be.
inline constexpr std::size_t kLongestCommandLine = 32767;

// How a process was started: its command line, or why it cannot be read.
struct ProcessCommandLine {
    // The arguments joined by single spaces (Linux), or the command line as
    // the process got it (Windows); at most kLongestCommandLine units. Empty
    // when it cannot be read.
    std::u16string text;
    // Why it could not be read ("access denied", "gone", ...); empty when it
    // was read, or when no reason is known.
    std::u16string unreadable;
    bool operator==(const ProcessCommandLine&) const = default;
};

// The processes of the system at one moment.
class ProcessSnapshot {
public:
    virtual ~ProcessSnapshot() = default;
    // File name (no directory) of the process's executable, empty when the
    // process is not in the snapshot.
    virtual std::u16string exeNameOf(ProcessId aProcessId) const = 0;
};

// What became of a new title: set, the window is gone (its handle names no
// window, or no longer the one meant), or the window refused it, perhaps as
// a window of a program with more rights (Windows: one run as
// administrator, whose windows a program without those rights may not
// change). A failure
// carries the platform's error code for the failure line (it may be 0 when
// the platform gave none).
class SetTitleResult {
public:
    enum class Outcome : std::uint8_t { ok, gone, refused, elevated };

    static SetTitleResult ok() { return SetTitleResult(Outcome::ok, 0); }
    static SetTitleResult gone(std::uint32_t aCode) { return SetTitleResult(Outcome::gone, aCode); }
    static SetTitleResult refused(std::uint32_t aCode) { return SetTitleResult(Outcome::refused, aCode); }
    static SetTitleResult elevated(std::uint32_t aCode) { return SetTitleResult(Outcome::elevated, aCode); }

    Outcome outcome() const { return fOutcome; }
    bool succeeded() const { return fOutcome == Outcome::ok; }
    bool windowGone() const { return fOutcome == Outcome::gone; }
    // Refused because its program has more rights: refused as long as the window lives.
    bool windowElevated() const { return fOutcome == Outcome::elevated; }
    std::uint32_t errorCode() const { return fErrorCode; }
    bool operator==(const SetTitleResult&) const = default;

private:
    SetTitleResult(Outcome anOutcome, std::uint32_t anErrorCode) : fOutcome(anOutcome), fErrorCode(anErrorCode) {}

    Outcome fOutcome;
    std::uint32_t fErrorCode;
};

class Desktop {
public:
    // Facts are nullptr for a window that vanished while being read.
    using WindowVisitor = std::function<void(WindowHandle, const WindowFacts*)>;

    virtual ~Desktop() = default;

    // Calls aVisitor once for every top-level window of the current desktop,
    // with what could be read of it, synchronously, before returning.
    virtual void enumerateWindows(const WindowVisitor& aVisitor) = 0;

    // The facts of one window now; nullopt when it is gone.
    virtual std::optional<WindowFacts> windowFacts(WindowHandle aHandle) = 0;
    // The same, with the title the window shows, where a view of the desktop
    // shows another (the application's, for a title the tool wrote).
    virtual std::optional<WindowFacts> factsAsShown(WindowHandle aHandle) { return windowFacts(aHandle); }

    // The window still exists: a cheaper question than its facts, where
    // the platform has one.
    virtual bool windowExists(WindowHandle aHandle) { return windowFacts(aHandle).has_value(); }
    // Those of someWindows that no longer exist, in their order: where the
    // platform can, all of them asked at once.
    virtual std::vector<WindowHandle> missingWindows(const std::vector<WindowHandle>& someWindows) {
        std::vector<WindowHandle> missing;
        for (const WindowHandle window : someWindows) {
            if (!windowExists(window)) missing.push_back(window);
        }
        return missing;
    }

    // The window's whole title, not only what the text buffer holds (up to
    // kLongestWholeTitle units: a hostile window's huge title is never held
    // whole); nullopt when it is gone. For a title that fills the buffer,
    // which may have been cut.
    virtual std::optional<std::u16string> wholeTitle(WindowHandle aHandle) {
        const std::optional<WindowFacts> facts = windowFacts(aHandle);
        return facts ? std::optional<std::u16string>(facts->title) : std::nullopt;
    }

    // The active window: the one that has the keyboard (Windows' foreground
    // window; on X11 the window manager's active window, else the top-level
    // client holding the input focus). nullopt when none has.
    virtual std::optional<WindowHandle> activeWindow() = 0;

    // The system's processes now; nullptr when no snapshot can be taken.
    virtual std::unique_ptr<ProcessSnapshot> snapshotProcesses() = 0;

    // The command line of the process, read now; callers keep what they read.
    virtual ProcessCommandLine commandLineOf(ProcessId aProcessId) = 0;

    // When the process started, in the platform's own units: a process that
    // gets the id of one that ended starts later. 0 when it cannot be known.
    virtual std::uint64_t processStartTime(ProcessId aProcessId) = 0;

    // Gives the window a new title.
    virtual SetTitleResult setWindowText(WindowHandle aHandle, const std::u16string& aText) = 0;

    // How the window's icon names stand against aTitle, the title it shows:
    // followTitle when each is aTitle or unset. nullopt where windows have no
    // icon names apart from their titles, or when it is gone.
    virtual std::optional<IconNames> iconNames(WindowHandle aHandle, std::u16string_view aTitle) {
        static_cast<void>(aHandle);
        static_cast<void>(aTitle);
        return std::nullopt;
    }
    // Gives the window a new title over its application's, as aRecord (just
    // left on it) says: its icon names too where they follow the title.
    virtual SetTitleResult retitle(WindowHandle aHandle, const std::u16string& aText, const TitleRecord& aRecord) {
        static_cast<void>(aRecord);
        return setWindowText(aHandle, aText);
    }
    // Gives the window its application's title back, and its icon names as
    // they were before the tool renamed it, by aRecord (nullptr: none is
    // known; icon names that show the title go back with it). Only icon names
    // that still show the tool's title are touched, and a title that already
    // is anAppTitle is not written again.
    virtual SetTitleResult giveBackTitle(WindowHandle aHandle, const std::u16string& anAppTitle,
                                         const TitleRecord* aRecord) {
        static_cast<void>(aRecord);
        return setWindowText(aHandle, anAppTitle);
    }

    // The record left on the window by the last rename; nullopt when it has
    // none, cannot hold one, or is gone. Backends that keep no records leave
    // these as they are.
    virtual std::optional<TitleRecord> titleRecord(WindowHandle aHandle) {
        static_cast<void>(aHandle);
        return std::nullopt;
    }
    // The records of someWindows, in their order: where the platform can, all
    // of them asked at once, so that reading every window's record costs no
    // more waits on the window server than reading one.
    virtual std::vector<std::optional<TitleRecord>> titleRecords(const std::vector<WindowHandle>& someWindows) {
        std::vector<std::optional<TitleRecord>> records;
        records.reserve(someWindows.size());
        for (const WindowHandle window : someWindows) records.push_back(titleRecord(window));
        return records;
    }
    // As enumerateWindows, with each window's record beside its facts
    // (nullopt for none, and for a window whose facts are nullptr): where the
    // platform can, read in the same pass as the facts.
    using RecordedWindowVisitor =
        std::function<void(WindowHandle, const WindowFacts*, const std::optional<TitleRecord>&)>;
    virtual void enumerateWindowsWithRecords(const RecordedWindowVisitor& aVisitor) {
        std::vector<WindowHandle> handles;
        std::vector<std::optional<WindowFacts>> facts;
        enumerateWindows([&](WindowHandle aHandle, const WindowFacts* someFacts) {
            handles.push_back(aHandle);
            facts.push_back(someFacts != nullptr ? std::optional<WindowFacts>(*someFacts) : std::nullopt);
        });
        std::vector<WindowHandle> present;
        for (std::size_t i = 0; i < handles.size(); ++i) {
            if (facts[i]) present.push_back(handles[i]);
        }
        const std::vector<std::optional<TitleRecord>> records = titleRecords(present);
        std::size_t next = 0;
        for (std::size_t i = 0; i < handles.size(); ++i) {
            const std::optional<TitleRecord> none;
            aVisitor(handles[i], facts[i] ? &*facts[i] : nullptr, facts[i] && next < records.size() ? records[next++] : none);
        }
    }
    // Leaves aRecord on the window, in place of any earlier one; false when it
    // could not (gone, or not allowed).
    virtual bool storeTitleRecord(WindowHandle aHandle, const TitleRecord& aRecord) {
        static_cast<void>(aHandle);
        static_cast<void>(aRecord);
        return false;
    }
    // Takes the window's record away (a title given back).
    virtual void eraseTitleRecord(WindowHandle aHandle) { static_cast<void>(aHandle); }
    // Why no window can hold a record on this desktop at all (the place for
    // them cannot be made); nullopt when records are kept.
    virtual std::optional<std::u16string> titleRecordsUnavailable() const { return std::nullopt; }

    // Whether its windows can have X11's instance and role
    // (WindowFacts::instanceName, windowRole); Windows has neither.
    virtual bool hasInstanceAndRole() const { return false; }

    // What setWindowText reports for a window that is gone, for a caller that
    // finds so before asking.
    virtual SetTitleResult windowGone() const = 0;

    // Starts listening to the desktop's changes, to every place a rule file
    // may be (the directories that hold someRuleFiles, also ones not made
    // yet) and to the requests to stop (signals, console control).
    virtual std::unique_ptr<DesktopWatch> watch(const std::vector<std::filesystem::path>& someRuleFiles) = 0;
};

}  // namespace platform
