#include "platform/x11/x11_watch.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace platform::x11 {
namespace {

constexpr uint32_t kRootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
constexpr uint32_t kClientEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
// Events handled in one wait at most; a flood waits for the next one.
constexpr int kMaxEventsPerWait = 8192;

using EventReply = XcbReply<xcb_generic_event_t>;

timespec until(DesktopWatch::Clock::time_point aDeadline, DesktopWatch::Clock::time_point aNow) {
    const auto left = std::max(aDeadline - aNow, DesktopWatch::Clock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const auto nanoseconds = std::chrono::ceil<std::chrono::nanoseconds>(left - seconds);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

}  // namespace

X11Watch::X11Watch(const XcbConnection& aConnection, const Atoms& someAtoms, ClientFinder aFinder,
                   const std::vector<std::filesystem::path>& someRuleFiles)
    : fRuleFile(someRuleFiles), fConnection(aConnection), fAtoms(someAtoms), fFinder(std::move(aFinder)) {
    // The root first: a window made while the clients are being listed is
    // then announced afterwards and not missed.
    selectOn(fConnection.root(), kRootEvents);
    const std::vector<xcb_window_t> clients = fFinder.allClients();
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
        if (fStructureChanged) {
            fStructureChanged = false;
            deriveClients();
            drainEvents();
        }
        fConnection.checkAlive();
        xcb_flush(connection);

        const bool haveEvents = !fReport.windows().empty();
        timespec timeout{};
        const timespec* timeoutPointer = &timeout;
        if (!haveEvents && !fStructureChanged) {
            if (aDeadline) {
                timeout = until(*aDeadline, now());
            } else {
                timeoutPointer = nullptr;
            }
        }
        for (pollfd& descriptor : descriptors) descriptor.revents = 0;
        if (ppoll(descriptors, 3, timeoutPointer, nullptr) < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "ppoll");
        }
        if (descriptors[1].revents != 0 && fStopSignals.takePending()) fReport.stopRequested = true;
        if (descriptors[2].revents != 0 && fRuleFile.takeTouched()) fReport.ruleFileTouched = true;
        if (haveEvents || fReport.stopRequested || fReport.ruleFileTouched) return takeReport();
        if (aDeadline && now() >= *aDeadline) return takeReport();
        // Otherwise the server spoke, or clients are to be derived again: round once more.
    }
}

void X11Watch::drainEvents() {
    xcb_connection_t* connection = fConnection.get();
    for (int handled = 0; handled < kMaxEventsPerWait; ++handled) {
        const EventReply event(xcb_poll_for_event(connection));
        if (!event) return;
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
            } else if (isWatchedProperty(event.atom) && fClients.count(event.window) != 0) {
                note(event.window, WindowChange::changed);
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
                rootChildMapped(event.window);
            } else if (fClients.count(event.window) != 0) {
                note(event.window, WindowChange::appeared);
            }
            break;
        }
        case XCB_REPARENT_NOTIFY:
            fStructureChanged = true;
            break;
        case XCB_DESTROY_NOTIFY: {
            const auto& event = reinterpret_cast<const xcb_destroy_notify_event_t&>(anEvent);
            if (fClients.erase(event.window) != 0) note(event.window, WindowChange::closed);
            break;
        }
        default:  // errors for windows already gone, moves, restacking...
            break;
    }
}

// A window just made has no children: it stands for itself until a window
// is put inside it, which a reparenting or its mapping tells.
void X11Watch::rootChildCreated(xcb_window_t aWindow) {
    if (!fClients.insert(aWindow).second) return;
    selectOn(aWindow, kClientEvents);
    note(aWindow, WindowChange::appeared);
}

void X11Watch::rootChildMapped(xcb_window_t aWindow) {
    if (fClients.count(aWindow) != 0 && fFinder.clientOfRootChild(aWindow) == aWindow) {
        note(aWindow, WindowChange::appeared);
    } else {
        // A frame shown, or a window that has become one: its client may be new.
        fStructureChanged = true;
    }
}

bool X11Watch::isWatchedProperty(xcb_atom_t anAtom) const {
    return anAtom == fAtoms.netWmName || anAtom == XCB_ATOM_WM_NAME || anAtom == XCB_ATOM_WM_CLASS ||
           anAtom == fAtoms.netWmWindowType || anAtom == fAtoms.netWmState || anAtom == fAtoms.netWmPid;
}

void X11Watch::deriveClients() {
    const std::vector<xcb_window_t> listed = fFinder.allClients();
    std::unordered_set<xcb_window_t> clients(listed.begin(), listed.end());
    for (const xcb_window_t client : listed) {
        if (fClients.count(client) == 0) {
            selectOn(client, kClientEvents);
            note(client, WindowChange::appeared);
        }
    }
    for (const xcb_window_t known : fClients) {
        if (clients.count(known) == 0) {
            selectOn(known, 0);  // e.g. a frame that now stands for the client it holds
            note(known, WindowChange::closed);
        }
    }
    fClients = std::move(clients);
}

void X11Watch::note(xcb_window_t aWindow, WindowChange aChange) { fReport.add(WindowEvent{aWindow, aChange}); }

WatchReport X11Watch::takeReport() { return std::exchange(fReport, WatchReport{}); }

}  // namespace platform::x11
