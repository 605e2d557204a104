// An X client for tests, benchmarks and the demo: creates the windows its
// arguments describe, prints their ids, and keeps them until its standard
// input ends. Each argument describes one window as tab-separated fields:
//   title=T       _NET_WM_NAME (UTF-8), and WM_NAME unless wmname= is given
//   wmname=T      WM_NAME alone, as STRING (Latin-1; T is taken as UTF-8)
//   class=C       WM_CLASS class part (instance part: instance=I, default "test")
//   role=R        WM_WINDOW_ROLE, as STRING
//   iconname=T    WM_ICON_NAME (STRING, Latin-1) and _NET_WM_ICON_NAME (UTF-8)
//   type=NAME     _NET_WM_WINDOW_TYPE_NAME, e.g. type=UTILITY
//   skiptaskbar   _NET_WM_STATE_SKIP_TASKBAR
//   unmapped      never mapped
//   override      override-redirect
//   nopid         neither _NET_WM_PID nor WM_CLIENT_MACHINE
//   framed        put inside a frame window, as a window manager would, with WM_STATE on the client
//   nostate       with framed: no WM_STATE, as while a window manager is still taking the window in
//   iconic        with framed: WM_STATE says IconicState, as for a minimised window
//   desktop=N     _NET_WM_DESKTOP N, the virtual desktop a window manager put it on
// Fields for unusual clients, applied after the ones above:
//   wmnametype=A  WM_NAME is the wmname= bytes as given, of type A (e.g. COMPOUND_TEXT)
//   netwmnametype=A  _NET_WM_NAME is the title= bytes, of type A instead of UTF8_STRING
//   instancebytes=N  WM_CLASS instance part of N bytes
//   types=A,B     _NET_WM_WINDOW_TYPE listing _NET_WM_WINDOW_TYPE_A, then _B...
//   comm=NAME     the process renames itself (prctl PR_SET_NAME, as /proc/PID/comm shows)
//   zerobars      every | in title= is a zero byte in _NET_WM_NAME and WM_NAME
// With the single argument --churn it instead creates and destroys windows
// (titled "QvChurn") without pause until its standard input ends. With
// --watch-one ID it is the least watcher there is of another client's
// titles: it reads the title of that one window at each change of it, until
// its standard input ends.
//
// Commands on standard input, one a line (ID as printed, 0x...); each is done
// and synced with the server before its answer:
//   destroy ID                 -> "destroyed"
//   reuse ID SPEC              destroys ID and, at once, opens a new window with the same id -> "reused"
//   open SPEC                  a new window (SPEC as above, fields separated by tabs) -> its id
//   title ID T                 _NET_WM_NAME and WM_NAME (UTF-8) -> "ok"
//   wmname ID T                WM_NAME alone, as STRING -> "ok"
//   class ID C                 WM_CLASS "test\0C\0" -> "ok"
//   type ID NAME               _NET_WM_WINDOW_TYPE_NAME -> "ok"
//   prop ID NAME T             any other property NAME as UTF8_STRING -> "ok"
//   map ID / unmap ID          -> "ok"
//   reparent ID PARENT         puts the window inside PARENT (0: the root), as a window manager does -> "ok"
//   many N PREFIX CLASS        N more windows titled "PREFIX 1".. -> "ok"
//   rootnoise N                changes a property of the root window no one reads (_QV_NOISE) N times -> "ok"
//   fight ID T                 from now on sets _NET_WM_NAME back to T whenever it becomes anything else -> "ok"
//   fights ID                  -> how many times it has set the title back so far
//   select NAME T              owns the selection NAME (PRIMARY, CLIPBOARD) with the text T (UTF-8), served as
//                              UTF8_STRING to whoever asks -> "ok"
//   served                     -> how many requests for a selection's text it has answered so far
// Timing, in microseconds on the steady clock, measured here as the client sees it:
//   react ID HELD N MIN MAX [LIMIT]
//                              (HELD one word) N times, after a pause of MIN..MAX ms, sets the title to its own text and
//                              times until someone else has set it back to HELD -> "react US US ..."
//                              ("timeout" for a round with no answer within LIMIT ms, 2000 unless given)
//   appear SPEC NEWTITLE       opens a window and times until someone has retitled it NEWTITLE
//                              -> "appear ID US" (or "appear ID timeout")
//   burst N HELDID HELD        retitles N of its other windows, round robin, as fast as it can, then
//                              the window HELDID, and times until that one is set back to HELD
//                              -> "burst US SERVER-US" (SERVER-US: until the server had taken the requests)
//   burstaround N HELDID HELD WAIT
//                              retitles N/2 of its other windows, then HELDID, then N/2 more, and syncs with the
//                              server; with WAIT 1, then times from the held window's change until it is set back
//                              to HELD -> "burstaround MADE-US BACK-US" (BACK-US "timeout", or "-" with WAIT 0)
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

xcb_connection_t* gConnection = nullptr;
xcb_screen_t* gScreen = nullptr;

struct Atoms {
    xcb_atom_t netWmName, utf8String, netWmPid, netWmWindowType, netWmState, skipTaskbar, wmState;
} gAtoms{};

std::vector<xcb_window_t> gWindows;              // every window made here, in order
std::map<xcb_window_t, std::string> gFightWith;  // window -> the title it puts back
std::map<xcb_window_t, long> gFights;            // window -> how often it did
std::map<xcb_atom_t, std::string> gSelections;   // selection -> the text it holds
xcb_window_t gSelectionOwner = 0;                // the hidden window that owns them
long gServed = 0;
std::string gHost;

xcb_atom_t atom(const std::string& aName) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(gConnection, 0, static_cast<uint16_t>(aName.size()), aName.c_str());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(gConnection, cookie, nullptr);
    const xcb_atom_t result = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return result;
}

void setProperty(xcb_window_t aWindow, xcb_atom_t aProperty, xcb_atom_t aType, uint8_t aFormat, const void* aData,
                 std::size_t aLength) {
    xcb_change_property(gConnection, XCB_PROP_MODE_REPLACE, aWindow, aProperty, aType, aFormat,
                        static_cast<uint32_t>(aLength), aData);
}

void setTitle(xcb_window_t aWindow, const std::string& aTitle) {
    setProperty(aWindow, gAtoms.netWmName, gAtoms.utf8String, 8, aTitle.data(), aTitle.size());
}

void syncWithServer() { std::free(xcb_get_input_focus_reply(gConnection, xcb_get_input_focus(gConnection), nullptr)); }

void answer(const std::string& aLine) {
    std::printf("%s\n", aLine.c_str());
    std::fflush(stdout);
}

std::string utf8ToLatin1(const std::string& aText) {
    std::string out;
    for (std::size_t i = 0; i < aText.size(); ++i) {
        const auto c = static_cast<unsigned char>(aText[i]);
        if (c >= 0xC2 && c <= 0xC3 && i + 1 < aText.size()) {
            out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(aText[++i]) & 0x3F));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string titleOf(xcb_window_t aWindow) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        gConnection, xcb_get_property(gConnection, 0, aWindow, gAtoms.netWmName, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    std::string title;
    if (reply != nullptr) {
        title.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return title;
}

std::map<std::string, std::string> parseSpec(const std::string& aSpec) {
    std::map<std::string, std::string> fields;
    std::stringstream stream(aSpec);
    std::string field;
    while (std::getline(stream, field, '\t')) {
        const std::size_t equals = field.find('=');
        if (equals == std::string::npos) {
            fields[field] = "";
        } else {
            fields[field.substr(0, equals)] = field.substr(equals + 1);
        }
    }
    return fields;
}

// With anId, the window takes that id (one of this client's, free again).
xcb_window_t createWindow(xcb_window_t aParent, bool anOverride, uint32_t anEventMask = 0, xcb_window_t anId = 0) {
    const xcb_window_t window = anId != 0 ? anId : xcb_generate_id(gConnection);
    const uint32_t values[] = {anOverride ? 1u : 0u, anEventMask};
    xcb_create_window(gConnection, XCB_COPY_FROM_PARENT, window, aParent, 0, 0, 120, 80, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, gScreen->root_visual,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    return window;
}

// The fields for unusual clients (see the top).
void setUnusualProperties(xcb_window_t aWindow, std::map<std::string, std::string>& someFields) {
    if (someFields.count("wmnametype") != 0) {
        const std::string& bytes = someFields["wmname"];
        setProperty(aWindow, XCB_ATOM_WM_NAME, atom(someFields["wmnametype"]), 8, bytes.data(), bytes.size());
    }
    if (someFields.count("netwmnametype") != 0) {
        const std::string& bytes = someFields["title"];
        setProperty(aWindow, gAtoms.netWmName, atom(someFields["netwmnametype"]), 8, bytes.data(), bytes.size());
    }
    if (someFields.count("instancebytes") != 0) {
        std::string wmClass(std::stoul(someFields["instancebytes"]), 'i');
        wmClass += '\0' + someFields["class"] + '\0';
        setProperty(aWindow, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass.data(), wmClass.size());
    }
    if (someFields.count("types") != 0) {
        std::vector<xcb_atom_t> types;
        std::stringstream names(someFields["types"]);
        for (std::string name; std::getline(names, name, ',');) types.push_back(atom("_NET_WM_WINDOW_TYPE_" + name));
        setProperty(aWindow, gAtoms.netWmWindowType, XCB_ATOM_ATOM, 32, types.data(), types.size());
    }
    if (someFields.count("zerobars") != 0) {
        std::string bytes = someFields["title"];
        for (char& c : bytes) {
            if (c == '|') c = '\0';
        }
        setProperty(aWindow, gAtoms.netWmName, gAtoms.utf8String, 8, bytes.data(), bytes.size());
        setProperty(aWindow, XCB_ATOM_WM_NAME, gAtoms.utf8String, 8, bytes.data(), bytes.size());
    }
    if (someFields.count("comm") != 0) prctl(PR_SET_NAME, someFields["comm"].c_str(), 0, 0, 0);
}

// Makes the window aSpec describes; with anEventMask, selects those events on it from the start.
xcb_window_t openWindow(const std::string& aSpec, uint32_t anEventMask = 0, xcb_window_t anId = 0) {
    auto fields = parseSpec(aSpec);
    const bool framed = fields.count("framed") != 0;
    xcb_window_t parent = gScreen->root;
    xcb_window_t frame = 0;
    if (framed) {
        frame = createWindow(gScreen->root, false);
        parent = frame;
    }
    const xcb_window_t window = createWindow(parent, fields.count("override") != 0, anEventMask, anId);
    if (fields.count("title") != 0) {
        const std::string& title = fields["title"];
        setTitle(window, title);
        if (fields.count("wmname") == 0) setProperty(window, XCB_ATOM_WM_NAME, gAtoms.utf8String, 8, title.data(), title.size());
    }
    if (fields.count("wmname") != 0) {
        const std::string latin1 = utf8ToLatin1(fields["wmname"]);
        setProperty(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, latin1.data(), latin1.size());
    }
    if (fields.count("class") != 0) {
        const std::string instance = fields.count("instance") != 0 ? fields["instance"] : "test";
        std::string wmClass = instance + '\0' + fields["class"] + '\0';
        setProperty(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass.data(), wmClass.size());
    }
    if (fields.count("role") != 0) {
        const std::string& role = fields["role"];
        setProperty(window, atom("WM_WINDOW_ROLE"), XCB_ATOM_STRING, 8, role.data(), role.size());
    }
    if (fields.count("iconname") != 0) {
        const std::string& iconName = fields["iconname"];
        const std::string latin1 = utf8ToLatin1(iconName);
        setProperty(window, XCB_ATOM_WM_ICON_NAME, XCB_ATOM_STRING, 8, latin1.data(), latin1.size());
        setProperty(window, atom("_NET_WM_ICON_NAME"), gAtoms.utf8String, 8, iconName.data(), iconName.size());
    }
    if (fields.count("type") != 0) {
        const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_" + fields["type"]);
        setProperty(window, gAtoms.netWmWindowType, XCB_ATOM_ATOM, 32, &type, 1);
    }
    if (fields.count("skiptaskbar") != 0) setProperty(window, gAtoms.netWmState, XCB_ATOM_ATOM, 32, &gAtoms.skipTaskbar, 1);
    if (fields.count("nopid") == 0) {
        const auto pid = static_cast<uint32_t>(getpid());
        setProperty(window, gAtoms.netWmPid, XCB_ATOM_CARDINAL, 32, &pid, 1);
        setProperty(window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, gHost.data(), gHost.size());
    }
    setUnusualProperties(window, fields);
    if (fields.count("desktop") != 0) {
        const auto desktop = static_cast<uint32_t>(std::stoul(fields["desktop"]));
        setProperty(window, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, &desktop, 1);
    }
    if (framed && fields.count("nostate") == 0) {
        const uint32_t state[] = {fields.count("iconic") != 0 ? 3u : 1u, 0};  // IconicState or NormalState, no icon
        setProperty(window, gAtoms.wmState, gAtoms.wmState, 32, state, 2);
    }
    if (fields.count("unmapped") == 0) {
        xcb_map_window(gConnection, window);
        if (framed) xcb_map_window(gConnection, frame);
    }
    gWindows.push_back(window);
    return window;
}

std::string idText(xcb_window_t aWindow) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", aWindow);
    return text;
}

void selectPropertyChanges(xcb_window_t aWindow) {
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(gConnection, aWindow, XCB_CW_EVENT_MASK, &mask);
}

// A request for a selection this client owns: its text as UTF8_STRING, or a
// refusal (property None) for any other target.
void serveSelection(const xcb_selection_request_event_t& aRequest) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = aRequest.time;
    notify.requestor = aRequest.requestor;
    notify.selection = aRequest.selection;
    notify.target = aRequest.target;
    notify.property = XCB_NONE;
    const auto held = gSelections.find(aRequest.selection);
    if (held != gSelections.end() && aRequest.target == gAtoms.utf8String && aRequest.property != XCB_NONE) {
        setProperty(aRequest.requestor, aRequest.property, gAtoms.utf8String, 8, held->second.data(), held->second.size());
        notify.property = aRequest.property;
        ++gServed;
    }
    xcb_send_event(gConnection, 0, aRequest.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(gConnection);
}

// A window that fights back answers every other title with its own, at once.
void handle(const xcb_generic_event_t& anEvent) {
    if ((anEvent.response_type & 0x7F) == XCB_SELECTION_REQUEST) {
        serveSelection(reinterpret_cast<const xcb_selection_request_event_t&>(anEvent));
        return;
    }
    if ((anEvent.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return;
    const auto& event = reinterpret_cast<const xcb_property_notify_event_t&>(anEvent);
    const auto fight = gFightWith.find(event.window);
    if (event.atom != gAtoms.netWmName || fight == gFightWith.end()) return;
    if (titleOf(event.window) == fight->second) return;
    setTitle(event.window, fight->second);
    xcb_flush(gConnection);
    ++gFights[event.window];
}

void handlePendingEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(gConnection)) {
        handle(*event);
        std::free(event);
    }
}

// Waits for the aCount-th change of aWindow's _NET_WM_NAME from now on, and
// then for the first one after it that leaves the title at aTitle; the time
// the server's word of that change arrived, or nullopt after aTimeout.
std::optional<Clock::time_point> awaitTitle(xcb_window_t aWindow, const std::string& aTitle, int aCount,
                                            Clock::duration aTimeout) {
    const Clock::time_point deadline = Clock::now() + aTimeout;
    int seen = 0;
    for (;;) {
        xcb_generic_event_t* event = xcb_poll_for_event(gConnection);
        if (event == nullptr) {
            if (xcb_connection_has_error(gConnection) != 0) return std::nullopt;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd descriptor{xcb_get_file_descriptor(gConnection), POLLIN, 0};
            poll(&descriptor, 1, static_cast<int>(left));
            continue;
        }
        const Clock::time_point arrived = Clock::now();
        const bool ours = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                          reinterpret_cast<xcb_property_notify_event_t*>(event)->window == aWindow &&
                          reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == gAtoms.netWmName;
        std::free(event);
        if (ours && ++seen >= aCount && titleOf(aWindow) == aTitle) return arrived;
    }
}

long microseconds(Clock::duration aDuration) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(aDuration).count());
}

void react(xcb_window_t aWindow, const std::string& aHeld, int aRounds, int aMinimumMs, int aMaximumMs, int aLimitMs) {
    selectPropertyChanges(aWindow);
    syncWithServer();
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(aMinimumMs, aMaximumMs);
    std::string line = "react";
    for (int round = 0; round < aRounds; ++round) {
        usleep(static_cast<useconds_t>(pause(random)) * 1000);
        handlePendingEvents();
        const std::string own = "Own title " + std::to_string(round);
        const Clock::time_point start = Clock::now();
        setTitle(aWindow, own);
        xcb_flush(gConnection);
        // The first change is this client's own, the next the one that sets it back.
        const auto back = awaitTitle(aWindow, aHeld, 2, std::chrono::milliseconds(aLimitMs));
        line += back ? " " + std::to_string(microseconds(*back - start)) : " timeout";
    }
    answer(line);
}

void appear(const std::string& aSpec, const std::string& aNewTitle) {
    const Clock::time_point start = Clock::now();
    const xcb_window_t window = openWindow(aSpec, XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_flush(gConnection);
    const auto renamed = awaitTitle(window, aNewTitle, 2, std::chrono::seconds(5));
    answer("appear " + idText(window) + " " + (renamed ? std::to_string(microseconds(*renamed - start)) : "timeout"));
}

void burst(int aChanges, xcb_window_t aHeldWindow, const std::string& aHeld) {
    selectPropertyChanges(aHeldWindow);
    syncWithServer();
    handlePendingEvents();
    std::vector<xcb_window_t> others;
    for (const xcb_window_t window : gWindows) {
        if (window != aHeldWindow) others.push_back(window);
    }
    if (others.empty()) {
        answer("burst none");
        return;
    }
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < aChanges; ++i) setTitle(others[static_cast<std::size_t>(i) % others.size()], "Burst " + std::to_string(i));
    setTitle(aHeldWindow, "Own title after the burst");
    xcb_flush(gConnection);
    const auto back = awaitTitle(aHeldWindow, aHeld, 2, std::chrono::seconds(20));
    // The server's share: the same requests again, until its answer to a request behind them.
    const Clock::time_point serverStart = Clock::now();
    for (int i = 0; i < aChanges; ++i) {
        setTitle(others[static_cast<std::size_t>(i) % others.size()], "Burst again " + std::to_string(i));
    }
    syncWithServer();
    const Clock::duration serverTime = Clock::now() - serverStart;
    answer("burst " + (back ? std::to_string(microseconds(*back - start)) : std::string("timeout")) + " " +
           std::to_string(microseconds(serverTime)));
}

void burstAround(int aChanges, xcb_window_t aHeldWindow, const std::string& aHeld, bool aWait) {
    selectPropertyChanges(aHeldWindow);
    syncWithServer();
    handlePendingEvents();
    std::vector<xcb_window_t> others;
    for (const xcb_window_t window : gWindows) {
        if (window != aHeldWindow) others.push_back(window);
    }
    if (others.empty()) {
        answer("burstaround none");
        return;
    }
    static int sRound = 0;
    const std::string round = std::to_string(sRound++);
    const auto change = [&](int i) {
        setTitle(others[static_cast<std::size_t>(i) % others.size()], "Burst " + round + " " + std::to_string(i));
    };
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < aChanges / 2; ++i) change(i);
    const Clock::time_point heldChanged = Clock::now();
    setTitle(aHeldWindow, "Own title in burst " + round);
    for (int i = aChanges / 2; i < aChanges; ++i) change(i);
    syncWithServer();
    const Clock::duration made = Clock::now() - start;
    std::string back = "-";
    if (aWait) {
        const auto setBack = awaitTitle(aHeldWindow, aHeld, 2, std::chrono::seconds(20));
        back = setBack ? std::to_string(microseconds(*setBack - heldChanged)) : "timeout";
    }
    answer("burstaround " + std::to_string(microseconds(made)) + " " + back);
}

std::string rest(std::istringstream& aStream) {
    std::string text;
    std::getline(aStream, text);
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

void command(const std::string& aLine) {
    std::istringstream stream(aLine);
    std::string verb;
    stream >> verb;
    if (verb == "open") {
        const xcb_window_t window = openWindow(rest(stream));
        syncWithServer();
        answer(idText(window));
        return;
    }
    if (verb == "many") {
        int count = 0;
        std::string prefix, windowClass;
        stream >> count >> prefix >> windowClass;
        for (int i = 1; i <= count; ++i) openWindow("title=" + prefix + " " + std::to_string(i) + "\tclass=" + windowClass);
        syncWithServer();
        answer("ok");
        return;
    }
    if (verb == "rootnoise") {
        int count = 0;
        stream >> count;
        const xcb_atom_t noise = atom("_QV_NOISE");
        for (int i = 0; i < count; ++i) {
            const std::string value = std::to_string(i);
            setProperty(gScreen->root, noise, gAtoms.utf8String, 8, value.data(), value.size());
        }
        syncWithServer();
        answer("ok");
        return;
    }
    if (verb == "select") {
        std::string name;
        stream >> name;
        if (gSelectionOwner == 0) gSelectionOwner = createWindow(gScreen->root, true);
        const xcb_atom_t selection = atom(name);
        gSelections[selection] = rest(stream);
        xcb_set_selection_owner(gConnection, gSelectionOwner, selection, XCB_CURRENT_TIME);
        syncWithServer();
        answer("ok");
        return;
    }
    if (verb == "served") {
        handlePendingEvents();
        answer(std::to_string(gServed));
        return;
    }
    if (verb == "appear") {
        const std::string arguments = rest(stream);
        const std::size_t space = arguments.rfind(' ');
        appear(arguments.substr(0, space), arguments.substr(space + 1));
        return;
    }
    if (verb == "burstaround") {
        int changes = 0;
        unsigned long heldId = 0;
        std::string held;
        int wait = 0;
        stream >> changes >> std::hex >> heldId >> std::dec >> held >> wait;
        burstAround(changes, static_cast<xcb_window_t>(heldId), held, wait != 0);
        return;
    }
    if (verb == "burst") {
        int changes = 0;
        unsigned long heldId = 0;
        stream >> changes >> std::hex >> heldId >> std::dec;
        burst(changes, static_cast<xcb_window_t>(heldId), rest(stream));
        return;
    }
    unsigned long id = 0;
    stream >> std::hex >> id >> std::dec;
    const auto window = static_cast<xcb_window_t>(id);
    if (verb == "reuse") {
        // One burst: the window destroyed and a new one made with its id, as
        // a client whose id allocator hands the freed id out again does.
        xcb_destroy_window(gConnection, window);
        gFightWith.erase(window);
        openWindow(rest(stream), 0, window);
        syncWithServer();
        answer("reused");
    } else if (verb == "destroy") {
        xcb_destroy_window(gConnection, window);
        gFightWith.erase(window);
        syncWithServer();
        answer("destroyed");
    } else if (verb == "title") {
        const std::string title = rest(stream);
        setTitle(window, title);
        setProperty(window, XCB_ATOM_WM_NAME, gAtoms.utf8String, 8, title.data(), title.size());
        syncWithServer();
        answer("ok");
    } else if (verb == "wmname") {
        const std::string latin1 = utf8ToLatin1(rest(stream));
        setProperty(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, latin1.data(), latin1.size());
        syncWithServer();
        answer("ok");
    } else if (verb == "class") {
        const std::string wmClass = "test" + std::string(1, '\0') + rest(stream) + '\0';
        setProperty(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass.data(), wmClass.size());
        syncWithServer();
        answer("ok");
    } else if (verb == "type") {
        const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_" + rest(stream));
        setProperty(window, gAtoms.netWmWindowType, XCB_ATOM_ATOM, 32, &type, 1);
        syncWithServer();
        answer("ok");
    } else if (verb == "prop") {
        std::string name;
        stream >> name;
        const std::string value = rest(stream);
        setProperty(window, atom(name), gAtoms.utf8String, 8, value.data(), value.size());
        syncWithServer();
        answer("ok");
    } else if (verb == "map" || verb == "unmap") {
        if (verb == "map") {
            xcb_map_window(gConnection, window);
        } else {
            xcb_unmap_window(gConnection, window);
        }
        syncWithServer();
        answer("ok");
    } else if (verb == "reparent") {
        unsigned long parent = 0;
        stream >> std::hex >> parent >> std::dec;
        xcb_reparent_window(gConnection, window, parent == 0 ? gScreen->root : static_cast<xcb_window_t>(parent), 0, 0);
        syncWithServer();
        answer("ok");
    } else if (verb == "fight") {
        gFightWith[window] = rest(stream);
        selectPropertyChanges(window);
        setTitle(window, gFightWith[window]);
        syncWithServer();
        answer("ok");
    } else if (verb == "fights") {
        handlePendingEvents();
        answer(std::to_string(gFights[window]));
    } else if (verb == "react") {
        std::string held;
        int rounds = 0, minimum = 0, maximum = 0, limit = 2000;
        stream >> held >> rounds >> minimum >> maximum;
        if (!(stream >> limit)) limit = 2000;
        react(window, held, rounds, minimum, maximum, limit);
    } else {
        answer("unknown command");
    }
}

int churn() {
    answer("ready");
    const std::string title = "QvChurn";
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) > 0) {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0) break;
        }
        const xcb_window_t window = createWindow(gScreen->root, false);
        setTitle(window, title);
        xcb_map_window(gConnection, window);
        xcb_destroy_window(gConnection, window);
        xcb_flush(gConnection);
        if (xcb_connection_has_error(gConnection) != 0) break;
    }
    xcb_disconnect(gConnection);
    return 0;
}

int watchOne(xcb_window_t aWindow) {
    selectPropertyChanges(aWindow);
    syncWithServer();
    answer("ready");
    for (;;) {
        pollfd descriptors[2] = {{STDIN_FILENO, POLLIN, 0}, {xcb_get_file_descriptor(gConnection), POLLIN, 0}};
        if (poll(descriptors, 2, -1) < 0) continue;
        if (descriptors[0].revents != 0) {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0) break;
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(gConnection)) {
            const bool title = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                               reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == gAtoms.netWmName;
            std::free(event);
            if (title) titleOf(aWindow);
        }
        if (xcb_connection_has_error(gConnection) != 0) break;
    }
    xcb_disconnect(gConnection);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int screenNumber = 0;
    gConnection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(gConnection) != 0) {
        std::fprintf(stderr, "x11_test_client: cannot open display\n");
        return 2;
    }
    gScreen = xcb_setup_roots_iterator(xcb_get_setup(gConnection)).data;
    gAtoms = {atom("_NET_WM_NAME"),        atom("UTF8_STRING"),   atom("_NET_WM_PID"),
              atom("_NET_WM_WINDOW_TYPE"), atom("_NET_WM_STATE"), atom("_NET_WM_STATE_SKIP_TASKBAR"),
              atom("WM_STATE")};
    char host[256] = {};
    gethostname(host, sizeof(host) - 1);
    gHost = host;

    if (argc == 2 && std::string(argv[1]) == "--churn") return churn();
    if (argc == 3 && std::string(argv[1]) == "--watch-one") {
        return watchOne(static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 16)));
    }

    for (int i = 1; i < argc; ++i) std::printf("%s\n", idText(openWindow(argv[i])).c_str());
    syncWithServer();
    answer("ready");

    // Standard input and the server at once: a window that fights back must
    // answer while no command comes.
    std::string pending;
    for (;;) {
        handlePendingEvents();
        if (xcb_connection_has_error(gConnection) != 0) break;
        pollfd descriptors[2] = {{STDIN_FILENO, POLLIN, 0}, {xcb_get_file_descriptor(gConnection), POLLIN, 0}};
        if (poll(descriptors, 2, -1) < 0) continue;
        if (descriptors[0].revents == 0) continue;
        char buffer[4096];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof(buffer));
        if (count <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            command(line);
        }
    }
    xcb_disconnect(gConnection);
    return 0;
}
