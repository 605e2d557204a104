// Watching an X11 desktop: the root window tells of windows created, mapped,
// reparented and destroyed and of the window manager's client list; every
// known client tells of its own property changes and its end. The X
// connection, the rule file's directory (inotify) and the stop signals
// (signalfd) are waited on in one ppoll(), with the caller's deadline as the
// only timeout.
//
// Cost: a property change of a client is one hash lookup. A new root child
// is a client by itself (it has no children yet); the root children mapped
// are checked in their own subtrees, all in one batch after the events at
// hand are taken in. Only a reparenting, a new client list from the window
// manager or a frame mapped derive the clients again from the whole window
// tree, as a catalogue load does: once per wait however many came, reporting
// the difference.
//
// Floods: every event XCB has queued is taken in before the wait blocks (none
// is stranded behind a long burst), without a round trip to the server in
// between; a report holds one event per window, and a window that came and
// went before it was reported leaves nothing behind, not even a request. What the watch holds is
// bounded by the windows that exist, not by the events seen.
#pragma once

#include <xcb/xcb.h>

#include <filesystem>
#include <unordered_set>
#include <vector>

#include "platform/desktop_watch.h"
#include "platform/posix/file_watch.h"
#include "platform/posix/stop_signals.h"
#include "platform/x11/atoms.h"
#include "platform/x11/client_tree.h"
#include "platform/x11/xcb_connection.h"

namespace platform::x11 {

class X11Watch final : public DesktopWatch {
public:
    // Shares aConnection and the client tree with its desktop, which must
    // outlive the watch; one watch per connection at a time.
    X11Watch(const XcbConnection& aConnection, const Atoms& someAtoms, ClientTree& aClientTree,
             const std::vector<std::filesystem::path>& someRuleFiles);
    ~X11Watch() override;
    X11Watch(const X11Watch&) = delete;
    X11Watch& operator=(const X11Watch&) = delete;

    WatchReport wait(std::optional<Clock::time_point> aDeadline) override;
    // The events the desktop's reads have queued are taken in first: a read
    // is a round trip on the one connection, so a destroy the server made
    // before it is among them.
    bool destroyedSinceReport(WindowHandle aHandle) override;

private:
    void drainEvents();
    void handle(const xcb_generic_event_t& anEvent);
    bool hasWorkBeforeBlocking() const { return fStructureChanged || !fMappedRootChildren.empty(); }
    void resolveMappedRootChildren();
    void deriveClients();
    void rootChildCreated(xcb_window_t aWindow);
    void clientDestroyed(xcb_window_t aWindow);
    void selectOnNewClients();
    void selectOn(xcb_window_t aWindow, uint32_t anEventMask);
    void note(xcb_window_t aWindow, WindowChange aChange);
    bool isWatchedProperty(xcb_atom_t anAtom) const;
    WatchReport takeReport();

    // First, so that stop requests queue up from the very start.
    posix::StopSignals fStopSignals;
    posix::FileWatch fRuleFile;
    const XcbConnection& fConnection;
    const Atoms& fAtoms;
    ClientTree& fClientTree;
    std::unordered_set<xcb_window_t> fClients;
    bool fStructureChanged = false;  // derive the clients again before blocking
    std::unordered_set<xcb_window_t> fMappedRootChildren;  // to look into before blocking
    std::unordered_set<xcb_window_t> fUnselected;          // new clients whose events are still to be asked for
    WatchReport fReport;
};

}  // namespace platform::x11
