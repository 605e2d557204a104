#include "platform/x11/x11_watch.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>

#include "platform/posix/errno_error.h"

namespace platform::x11 {
namespace {

constexpr uint32_t kRootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
constexpr uint32_t kClientEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

using EventReply = XcbReply<xcb_generic_event_t>;

timespec until(DesktopWatch::Clock::time_point aDeadline, DesktopWatch::Clock::time_point aNow) {
    const auto left = std::max(aDeadline - aNow, DesktopWatch::Clock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const auto nanoseconds = std::chrono::ceil<std::chrono::nanoseconds>(left - seconds);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

}  // namespace

X11Watch::X11Watch(const XcbConnection& aConnection, const Atoms& someAtoms, ClientTree& aClientTree,
                   const std::vector<std::filesystem::path>& someRuleFiles)
    : fRuleFile(someRuleFiles), fConnection(aConnection), fAtoms(someAtoms), fClientTree(aClientTree) {
    // The root first: a window made while the clients are being listed is
    // then announced afterwards and not missed.
    selectOn(fConnection.root(), kRootEvents);
    const std::vector<xcb_window_t> clients = fClientTree.topLevelClients();
    fClients.reserve(clients.size());
    for (const xcb_window_t client : clients) {
        if (fClients.insert(client).second) selectOn(client, kClientEvents);
    }
    xcb_flush(fConnection.get());
    fConnection.checkAlive();
}

X11Watch::~X11Watch() {
    // Nothing more queues up for a desktop that goes on without a watch.
    selectOn(fConnection.root(), 0);
    for (const xcb_window_t client : fClients) selectOn(client, 0);
    xcb_flush(fConnection.get());
}

void X11Watch::selectOn(xcb_window_t aWindow, uint32_t anEventMask) {
    // Unchecked: a window that is already gone answers with an error event,
    // which the event loop passes over.
    xcb_change_window_attributes(fConnection.get(), aWindow, XCB_CW_EVENT_MASK, &anEventMask);
}

WatchReport X11Watch::wait(std::optional<Clock::time_point> aDeadline) {
    xcb_connection_t* connection = fConnection.get();
    pollfd descriptors[3] = {{xcb_get_file_descriptor(connection), POLLIN, 0},
                             {fStopSignals.descriptor(), POLLIN, 0},
                             {fRuleFile.descriptor(), POLLIN, 0}};
    for (;;) {
        // Replies read since the last wait may have queued events inside XCB
        // that the descriptor no longer shows: take those before blocking.
        drainEvents();
        if (hasWorkBeforeBlocking()) {
            // Round trips, which queue whatever the server sent meanwhile: taken in too.
            resolveMappedRootChildren();
            if (fStructureChanged) {
                fStructureChanged = false;
                deriveClients();
            }
            drainEvents();
        }
        selectOnNewClients();
        fConnection.checkAlive();
        xcb_flush(connection);

        const bool haveEvents = !fReport.windows().empty();
        timespec timeout{};
        const timespec* timeoutPointer = &timeout;
        if (!haveEvents && !hasWorkBeforeBlocking()) {
            if (aDeadline) {
                timeout = until(*aDeadline, now());
            } else {
                timeoutPointer = nullptr;
            }
        }
        for (pollfd& descriptor : descriptors) descriptor.revents = 0;
        // Interrupted, it has merely woken early: the loop looks again.
        if (ppoll(descriptors, 3, timeoutPointer, nullptr) < 0 && errno != EINTR) posix::throwErrno("ppoll");
        if (descriptors[1].revents != 0) {
            const posix::StopSignals::Pending signals = fStopSignals.takePending();
            if (signals.stop && !fReport.stopRequested) {
                fReport.stopRequested = true;
                fReport.stopCause = signals.stopSignal == SIGINT ? u"SIGINT" : u"SIGTERM (/STOP sends it)";
            }
            fReport.reloadRequested = fReport.reloadRequested || signals.reload;
            if (signals.pause) fReport.pauseRequested = signals.pause;
            fReport.holdRequests.insert(fReport.holdRequests.end(), signals.holds.begin(), signals.holds.end());
        }
        if (descriptors[2].revents != 0 && fRuleFile.takeTouched()) fReport.ruleFileTouched = true;
        if (haveEvents || fReport.stopRequested || fReport.ruleFileTouched || fReport.reloadRequested ||
            !fReport.holdRequests.empty()) {
            return takeReport();
        }
        if (aDeadline && now() >= *aDeadline) return takeReport();
        // Otherwise the server spoke, or there is work before blocking: round once more.
    }
}

// Every event XCB holds, and what the socket has ready now. Handling an event
// makes no round trip, so this ends once XCB's queue is empty.
void X11Watch::drainEvents() {
    xcb_connection_t* connection = fConnection.get();
    for (EventReply event(xcb_poll_for_event(connection)); event; event.reset(xcb_poll_for_queued_event(connection))) {
        handle(*event);
    }
}

void X11Watch::handle(const xcb_generic_event_t& anEvent) {
    const xcb_window_t root = fConnection.root();
    switch (anEvent.response_type & 0x7F) {
        case XCB_PROPERTY_NOTIFY: {
            const auto& event = reinterpret_cast<const xcb_property_notify_event_t&>(anEvent);
            if (event.window == root) {
                if (event.atom == fAtoms.netClientList) fStructureChanged = true;
                // Another virtual desktop shown: which clients are shown is read again.
                if (event.atom == fAtoms.netCurrentDesktop) {
                    for (const xcb_window_t client : fClients) note(client, WindowChange::changed);
                }
            } else if (isWatchedProperty(event.atom) && fClients.count(event.window) != 0) {
                const bool titleAlone = event.atom == fAtoms.netWmName || event.atom == XCB_ATOM_WM_NAME;
                note(event.window, titleAlone ? WindowChange::retitled : WindowChange::changed);
            }
            break;
        }
        case XCB_CREATE_NOTIFY: {
            const auto& event = reinterpret_cast<const xcb_create_notify_event_t&>(anEvent);
            if (event.parent == root) rootChildCreated(event.window);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto& event = reinterpret_cast<const xcb_map_notify_event_t&>(anEvent);
            if (event.event == root) {
                // Looked into once the events at hand are in: it may be gone by then.
                fMappedRootChildren.insert(event.window);
            } else if (fClients.count(event.window) != 0) {
                note(event.window, WindowChange::appeared);
            }
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            // Hidden: a rule of shown windows lets it go.
            const auto& event = reinterpret_cast<const xcb_unmap_notify_event_t&>(anEvent);
            if (event.event != root && fClients.count(event.window) != 0) note(event.window, WindowChange::changed);
            break;
        }
        case XCB_REPARENT_NOTIFY:
            fStructureChanged = true;
            break;
        case XCB_DESTROY_NOTIFY:
            clientDestroyed(reinterpret_cast<const xcb_destroy_notify_event_t&>(anEvent).window);
            break;
        default:  // errors for windows already gone, moves, restacking...
            break;
    }
}

// A window just made has no children: it stands for itself until a window
// is put inside it, which a reparenting or its mapping tells. Its events are
// asked for once the events at hand are in, if it still exists: before it is
// reported, and so before anyone reads its facts.
void X11Watch::rootChildCreated(xcb_window_t aWindow) {
    if (!fClients.insert(aWindow).second) return;
    fUnselected.insert(aWindow);
    note(aWindow, WindowChange::appeared);
}

void X11Watch::selectOnNewClients() {
    for (const xcb_window_t window : fUnselected) selectOn(window, kClientEvents);
    fUnselected = {};
}

void X11Watch::clientDestroyed(xcb_window_t aWindow) {
    fMappedRootChildren.erase(aWindow);
    fUnselected.erase(aWindow);
    if (fClients.erase(aWindow) != 0) note(aWindow, WindowChange::destroyed);
}

void X11Watch::resolveMappedRootChildren() {
    std::vector<xcb_window_t> known;  // known clients: still their own client, or frames now?
    for (const xcb_window_t window : fMappedRootChildren) {
        if (fClients.count(window) != 0) {
            known.push_back(window);
        } else {
            fStructureChanged = true;  // a frame shown: its client may be new
        }
    }
    fMappedRootChildren = {};
    if (known.empty()) return;
    const std::vector<xcb_window_t> clients = fClientTree.clientsOfRootChildren(known);
    for (std::size_t i = 0; i < known.size(); ++i) {
        if (clients[i] == known[i]) {
            note(known[i], WindowChange::appeared);
        } else {
            fStructureChanged = true;  // it has become a frame
        }
    }
}

bool X11Watch::isWatchedProperty(xcb_atom_t anAtom) const {
    return anAtom == fAtoms.netWmName || anAtom == XCB_ATOM_WM_NAME || anAtom == XCB_ATOM_WM_CLASS ||
           anAtom == fAtoms.netWmWindowType || anAtom == fAtoms.netWmState || anAtom == fAtoms.netWmPid ||
           anAtom == fAtoms.wmWindowRole || anAtom == fAtoms.wmState ||
           anAtom == fAtoms.netWmDesktop;  // the last two: whether it is shown
}

void X11Watch::deriveClients() {
    const std::vector<xcb_window_t> listed = fClientTree.topLevelClients();
    std::unordered_set<xcb_window_t> clients(listed.begin(), listed.end());
    for (const xcb_window_t client : listed) {
        if (fClients.count(client) == 0) {
            selectOn(client, kClientEvents);
            note(client, WindowChange::appeared);
        }
    }
    for (const xcb_window_t known : fClients) {
        if (clients.count(known) == 0) {
            fUnselected.erase(known);
            selectOn(known, 0);  // e.g. a frame that now stands for the client it holds
            note(known, WindowChange::closed);
        }
    }
    fClients = std::move(clients);
}

bool X11Watch::destroyedSinceReport(WindowHandle aHandle) {
    drainEvents();
    return fReport.destroys(aHandle);
}

void X11Watch::note(xcb_window_t aWindow, WindowChange aChange) { fReport.add(WindowEvent{aWindow, aChange}); }

WatchReport X11Watch::takeReport() { return std::exchange(fReport, WatchReport{}); }

}  // namespace platform::x11
