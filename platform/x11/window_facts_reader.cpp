#include "platform/x11/window_facts_reader.h"

#include <unistd.h>

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>

#include "platform/portable/title_record_text.h"
#include "platform/x11/property_text.h"

namespace platform::x11 {
namespace {

// Property lengths asked for, in 32-bit units: enough for 255 UTF-16 units of
// UTF-8 text, and for any list of window types or states.
constexpr uint32_t kTextLength = 1024;
// Also bounds WM_CLIENT_MACHINE: 64 units are 256 bytes, the size of hostName()'s buffer.
constexpr uint32_t kListLength = 64;

// The last byte of the buffer is held back and stays zero, so a name that is cut still ends. An
// empty result turns the _NET_WM_PID fallback off.
std::string hostName() {
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) return {};
    return name;
}

// The X-Resource extension's version, asked; nullopt when the server has no such extension.
std::optional<xcb_res_query_version_cookie_t> askResourceVersion(xcb_connection_t* aConnection) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(aConnection, &xcb_res_id);
    if (extension == nullptr || !extension->present) return std::nullopt;
    return xcb_res_query_version(aConnection, 1, 2);
}

// The window a property names, by its reply; XCB_WINDOW_NONE for none.
xcb_window_t windowNamedByReply(xcb_connection_t* aConnection, xcb_get_property_cookie_t aCookie) {
    bool gone = false;
    const PropertyReply reply = collect(aConnection, aCookie, gone);
    const std::span<const uint32_t> value = longsOf(reply);
    if (gone || !reply || reply->type != XCB_ATOM_WINDOW || value.empty()) return xcb_window_t{XCB_WINDOW_NONE};
    return value.front();
}

// The window aProperty of aWindow names; XCB_WINDOW_NONE for none.
xcb_window_t windowNamedBy(xcb_connection_t* aConnection, xcb_window_t aWindow, xcb_atom_t aProperty) {
    return windowNamedByReply(aConnection, askProperty(aConnection, aWindow, aProperty, 1));
}

// A window manager that has a client in the normal state shows it: while it
// is still taking a new window in, it sets that state before it maps the
// client and its frame, and a run then must not pass the window over as
// hidden. Iconic and withdrawn clients are hidden, and so are those on
// another virtual desktop, which a window manager unmaps but leaves normal.
bool isNormalState(std::span<const std::uint32_t> aWmState) {
    constexpr std::uint32_t kNormalState = 1;
    return !aWmState.empty() && aWmState[0] == kNormalState;
}

// _NET_WM_DESKTOP against the root's _NET_CURRENT_DESKTOP; without either,
// there is one desktop.
bool isOnDesktopInFront(std::span<const std::uint32_t> aDesktop, std::optional<std::uint32_t> aCurrentDesktop) {
    constexpr std::uint32_t kOnEveryDesktop = 0xFFFFFFFF;
    return aDesktop.empty() || !aCurrentDesktop || aDesktop[0] == kOnEveryDesktop || aDesktop[0] == *aCurrentDesktop;
}

}  // namespace

xcb_get_property_cookie_t askTitleRecord(xcb_connection_t* aConnection, const Atoms& someAtoms, xcb_window_t aWindow) {
    const auto length = static_cast<uint32_t>((kLongestTitleRecord + 3) / 4);  // in 32-bit units
    return xcb_get_property(aConnection, 0, aWindow, someAtoms.titleRecord, someAtoms.utf8String, 0, length);
}

std::optional<TitleRecord> titleRecordOf(const PropertyReply& aReply, bool aGone, const Atoms& someAtoms) {
    if (aGone || !aReply || aReply->type != someAtoms.utf8String || aReply->bytes_after > 0) return std::nullopt;
    return decodeTitleRecord(bytesOf(aReply));
}

void WindowFactsReader::askForWindowManager() {
    if (fRootCheckAsked) return;
    fRootCheckAsked = askProperty(fConnection.get(), fConnection.root(), fAtoms.netSupportingWmCheck, 1);
}

void WindowFactsReader::findWindowManager() {
    xcb_connection_t* connection = fConnection.get();
    // An answer asked for earlier is taken, not left behind in the connection.
    if (fRootCheckAsked) windowNamedByReply(connection, *std::exchange(fRootCheckAsked, std::nullopt));
    const xcb_window_t check = windowNamedBy(connection, fConnection.root(), fAtoms.netSupportingWmCheck);
    // A window manager that ended may leave its property behind, naming a
    // window that is gone or, its id given out again, another client's:
    // the check window names itself.
    const bool alive = check != XCB_WINDOW_NONE &&
                       windowNamedBy(connection, check, fAtoms.netSupportingWmCheck) == check;
    fWmCheck = alive ? check : xcb_window_t{XCB_WINDOW_NONE};
}

// The window manager's own: its check window, and the override-redirect
// windows (popups such as openbox's focus cycle) of the same X client, whose
// ids share the check window's client part. Its frames hold applications'
// windows and are never read as windows of their own.
bool WindowFactsReader::ofWindowManager(xcb_window_t aWindow, bool anOverrideRedirect) const {
    if (!fWmCheck || *fWmCheck == XCB_WINDOW_NONE) return false;
    if (aWindow == *fWmCheck) return true;
    const uint32_t clientMask = ~xcb_get_setup(fConnection.get())->resource_id_mask;
    return anOverrideRedirect && (aWindow & clientMask) == (*fWmCheck & clientMask);
}

// The root's _NET_CURRENT_DESKTOP; nullopt where the window manager keeps none.
std::optional<std::uint32_t> WindowFactsReader::readCurrentDesktop() {
    xcb_connection_t* connection = fConnection.get();
    bool gone = false;
    const PropertyReply current =
        collect(connection, askProperty(connection, fConnection.root(), fAtoms.netCurrentDesktop, 1), gone);
    const auto value = longsOf(current);
    if (value.size() != 1) return std::nullopt;
    return value[0];
}

WindowFactsReader::WindowFactsReader(const XcbConnection& aConnection, const Atoms& someAtoms,
                                     XlibTextConverter& aXlibText)
    : fConnection(aConnection),
      fAtoms(someAtoms),
      fXlibText(aXlibText),
      fResourceVersionAsked(askResourceVersion(aConnection.get())),
      fHostName(hostName()) {}

// Taken at the first read: the answer came meanwhile, with other replies.
void WindowFactsReader::takeResourceVersion() {
    if (!fResourceVersionAsked) return;
    const XcbReply<xcb_res_query_version_reply_t> version(
        xcb_res_query_version_reply(fConnection.get(), *std::exchange(fResourceVersionAsked, std::nullopt), nullptr));
    // Client process ids came with version 1.2.
    fHasResourceExtension =
        version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
}

std::vector<std::optional<WindowFacts>> WindowFactsReader::read(const std::vector<xcb_window_t>& someWindows,
                                                                std::vector<std::optional<TitleRecord>>* someRecords) {
    xcb_connection_t* connection = fConnection.get();
    takeResourceVersion();
    if (!fWmCheck) askForWindowManager();
    // The check window the root names is asked about itself with the first
    // batch: its answer comes before the windows' own.
    std::optional<xcb_get_property_cookie_t> selfCheck;
    xcb_window_t candidate = XCB_WINDOW_NONE;
    if (fRootCheckAsked) {
        candidate = windowNamedByReply(connection, *std::exchange(fRootCheckAsked, std::nullopt));
        if (candidate != XCB_WINDOW_NONE) {
            selfCheck = askProperty(connection, candidate, fAtoms.netSupportingWmCheck, 1);
        } else {
            fWmCheck = xcb_window_t{XCB_WINDOW_NONE};
        }
    }
    std::vector<FirstAsk> first;
    first.reserve(someWindows.size());
    for (const xcb_window_t window : someWindows) first.push_back(askFirst(window, someRecords != nullptr));
    if (selfCheck) {
        // A window manager that ended may leave its property behind, naming a
        // window that is gone or, its id given out again, another client's:
        // the check window names itself.
        fWmCheck = windowNamedByReply(connection, *selfCheck) == candidate ? candidate : xcb_window_t{XCB_WINDOW_NONE};
    }
    std::vector<std::optional<WindowFacts>> facts;
    facts.reserve(someWindows.size());
    std::vector<Followup> followups(someWindows.size());
    if (someRecords != nullptr) someRecords->assign(someWindows.size(), std::nullopt);
    for (std::size_t i = 0; i < someWindows.size(); ++i) {
        bool overrideRedirect = false;
        std::optional<TitleRecord> record;
        facts.push_back(takeFirst(first[i], followups[i], overrideRedirect, record));
        if (someRecords != nullptr) (*someRecords)[i] = std::move(record);
        if (facts.back()) facts.back()->windowManager = ofWindowManager(someWindows[i], overrideRedirect);
    }

    std::vector<SecondAsk> second(someWindows.size());
    bool askDesktop = false;
    for (std::size_t i = 0; i < someWindows.size(); ++i) {
        if (facts[i] && followups[i].any()) second[i] = askSecond(someWindows[i], followups[i]);
        askDesktop = askDesktop || (facts[i] && followups[i].desktop);
    }
    const std::optional<std::uint32_t> currentDesktop = askDesktop ? readCurrentDesktop() : std::nullopt;
    for (std::size_t i = 0; i < someWindows.size(); ++i) {
        if (facts[i] && followups[i].any() && !takeSecond(second[i], followups[i], currentDesktop, *facts[i])) {
            facts[i].reset();
        }
    }
    fConnection.checkAlive();
    return facts;
}

WindowFactsReader::FirstAsk WindowFactsReader::askFirst(xcb_window_t aWindow, bool aRecord) {
    xcb_connection_t* connection = fConnection.get();
    FirstAsk ask{};
    ask.netWmName = askProperty(connection, aWindow, fAtoms.netWmName, kTextLength);
    ask.wmClass = askProperty(connection, aWindow, XCB_ATOM_WM_CLASS, kTextLength);
    ask.role = askProperty(connection, aWindow, fAtoms.wmWindowRole, kTextLength);
    ask.type = askProperty(connection, aWindow, fAtoms.netWmWindowType, kListLength);
    ask.state = askProperty(connection, aWindow, fAtoms.netWmState, kListLength);
    ask.wmState = askProperty(connection, aWindow, fAtoms.wmState, 2);
    ask.attributes = xcb_get_window_attributes(connection, aWindow);
    if (fHasResourceExtension) {
        const xcb_res_client_id_spec_t spec{aWindow, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        ask.owner = xcb_res_query_client_ids(connection, 1, &spec);
    }
    if (aRecord) ask.record = askTitleRecord(connection, fAtoms, aWindow);
    return ask;
}

std::optional<WindowFacts> WindowFactsReader::takeFirst(const FirstAsk& anAsk, Followup& aFollowup,
                                                        bool& anOverrideRedirect, std::optional<TitleRecord>& aRecord) {
    xcb_connection_t* connection = fConnection.get();
    bool gone = false;
    const PropertyReply netWmName = collect(connection, anAsk.netWmName, gone);
    const PropertyReply wmClass = collect(connection, anAsk.wmClass, gone);
    const PropertyReply role = collect(connection, anAsk.role, gone);
    const PropertyReply type = collect(connection, anAsk.type, gone);
    const PropertyReply state = collect(connection, anAsk.state, gone);
    const PropertyReply wmState = collect(connection, anAsk.wmState, gone);
    const ProcessId processId = fHasResourceExtension ? ownerOf(anAsk.owner) : 0;
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, anAsk.attributes, nullptr));
    // Taken in the order asked, with the rest (XCB finds an answer taken out of order by a search).
    if (anAsk.record) {
        const PropertyReply record = collect(connection, *anAsk.record, gone);
        aRecord = titleRecordOf(record, gone, fAtoms);
    }
    if (gone || !attributes) return std::nullopt;  // destroyed while being read: nothing to catalogue
    anOverrideRedirect = attributes->override_redirect != 0;

    WindowFacts window;
    // EWMH makes _NET_WM_NAME UTF8_STRING; of any other type it is passed
    // over for WM_NAME, as window managers do.
    if (netWmName && netWmName->type == fAtoms.utf8String && !bytesOf(netWmName).empty()) {
        window.title = decodePropertyText(bytesOf(netWmName), PropertyEncoding::Utf8);
    } else {
        aFollowup.name = true;
    }
    window.windowClass = classOfWmClass(bytesOf(wmClass));
    // The instance comes first in WM_CLASS: the first read always holds as much as is kept.
    window.instanceName = instanceOfWmClass(bytesOf(wmClass));
    // The ICCCM makes WM_WINDOW_ROLE a STRING; a toolkit that writes UTF-8 says so.
    if (role && role->format == 8) {
        window.windowRole = decodePropertyText(
            bytesOf(role), role->type == fAtoms.utf8String ? PropertyEncoding::Utf8 : PropertyEncoding::Latin1);
    }
    if (wmClass && wmClass->format == 8 && wmClass->bytes_after > 0) {
        aFollowup.wmClassSize = bytesOf(wmClass).size() + wmClass->bytes_after;
    }
    const auto states = longsOf(state);
    window.tool = fAtoms.isToolWindowType(longsOf(type)) ||
                  std::find(states.begin(), states.end(), fAtoms.netWmStateSkipTaskbar) != states.end();
    window.processId = processId;
    // Viewable: mapped, and so is every window around it (a frame).
    window.visible = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    // Not viewable, but normal to its window manager: shown unless it is on another desktop.
    aFollowup.desktop = !window.visible && isNormalState(longsOf(wmState));
    aFollowup.pid = processId == 0 && !fHostName.empty();
    return window;
}

WindowFactsReader::SecondAsk WindowFactsReader::askSecond(xcb_window_t aWindow, const Followup& aFollowup) {
    xcb_connection_t* connection = fConnection.get();
    SecondAsk ask{};
    if (aFollowup.name) ask.wmName = askProperty(connection, aWindow, XCB_ATOM_WM_NAME, kTextLength);
    if (aFollowup.wmClassSize > 0) {
        // Asked again for the length the first reply told of.
        const PropertyRange range = wmClassRereadRange(aFollowup.wmClassSize);
        ask.wmClass = xcb_get_property(connection, 0, aWindow, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY,
                                       range.offset, range.length);
    }
    if (aFollowup.pid) {
        ask.pid = askProperty(connection, aWindow, fAtoms.netWmPid, 1);
        ask.machine = askProperty(connection, aWindow, XCB_ATOM_WM_CLIENT_MACHINE, kListLength);
    }
    if (aFollowup.desktop) ask.desktop = askProperty(connection, aWindow, fAtoms.netWmDesktop, 1);
    return ask;
}

bool WindowFactsReader::takeSecond(const SecondAsk& anAsk, const Followup& aFollowup,
                                   std::optional<std::uint32_t> aCurrentDesktop, WindowFacts& someFacts) {
    xcb_connection_t* connection = fConnection.get();
    bool gone = false;
    if (aFollowup.name) someFacts.title = titleOfWmName(collect(connection, anAsk.wmName, gone));
    if (aFollowup.wmClassSize > 0) someFacts.windowClass = classOfWmClass(bytesOf(collect(connection, anAsk.wmClass, gone)));
    if (aFollowup.pid) {
        // _NET_WM_PID is the application's own word, and only means
        // something on the machine that wrote it.
        const PropertyReply pid = collect(connection, anAsk.pid, gone);
        const PropertyReply machine = collect(connection, anAsk.machine, gone);
        const auto pidValue = longsOf(pid);
        const std::string_view host = bytesOf(machine).substr(0, bytesOf(machine).find('\0'));
        if (pidValue.size() == 1 && host == fHostName) someFacts.processId = pidValue[0];
    }
    if (aFollowup.desktop) {
        someFacts.visible = isOnDesktopInFront(longsOf(collect(connection, anAsk.desktop, gone)), aCurrentDesktop);
    }
    return !gone;
}

// WM_NAME's own type picks the decoder, and any type but COMPOUND_TEXT and UTF8_STRING is read as
// Latin-1. An absent property gives an empty title.
std::u16string WindowFactsReader::titleOfWmName(const PropertyReply& aReply) {
    if (!aReply) return {};
    if (aReply->type == fAtoms.compoundText) return decodeCompoundText(bytesOf(aReply), fXlibText);
    return decodePropertyText(bytesOf(aReply),
                              aReply->type == fAtoms.utf8String ? PropertyEncoding::Utf8 : PropertyEncoding::Latin1);
}

ProcessId WindowFactsReader::ownerOf(xcb_res_query_client_ids_cookie_t aCookie) {
    const XcbReply<xcb_res_query_client_ids_reply_t> owner(
        xcb_res_query_client_ids_reply(fConnection.get(), aCookie, nullptr));
    if (!owner) return 0;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(owner.get()); ids.rem > 0; xcb_res_client_id_value_next(&ids)) {
        // The value's length is checked before it is read, as an entry may carry no value.
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(ids.data) >= 1) {
            return *xcb_res_client_id_value_value(ids.data);
        }
    }
    return 0;
}

// The title as read() reads it (_NET_WM_NAME, else WM_NAME), whole.
std::optional<std::u16string> WindowFactsReader::readWholeTitle(xcb_window_t aWindow) {
    xcb_connection_t* connection = fConnection.get();
    constexpr auto kWholeTextLength = static_cast<uint32_t>(kLongestWholeTitle);  // 32-bit units: room for its UTF-8
    // Both names are asked for at once, although one may go unused: for a single window that saves
    // a second round trip.
    const xcb_get_property_cookie_t netWmNameCookie = askProperty(connection, aWindow, fAtoms.netWmName, kWholeTextLength);
    const xcb_get_property_cookie_t wmNameCookie = askProperty(connection, aWindow, XCB_ATOM_WM_NAME, kWholeTextLength);
    bool gone = false;
    const PropertyReply netWmName = collect(connection, netWmNameCookie, gone);
    const PropertyReply wmName = collect(connection, wmNameCookie, gone);
    fConnection.checkAlive();
    if (gone) return std::nullopt;
    std::u16string title;
    // The same test as in takeFirst; change them together, or the whole title and the catalogued
    // one could come from different properties.
    if (netWmName && netWmName->type == fAtoms.utf8String && !bytesOf(netWmName).empty()) {
        title = decodeWholePropertyText(bytesOf(netWmName), PropertyEncoding::Utf8);
    } else if (wmName && wmName->type == fAtoms.compoundText) {
        title = decodeWholeCompoundText(bytesOf(wmName), fXlibText);
    } else if (wmName) {
        title = decodeWholePropertyText(bytesOf(wmName), wmName->type == fAtoms.utf8String ? PropertyEncoding::Utf8
                                                                                            : PropertyEncoding::Latin1);
    }
    // Needed because the request allows four bytes per unit of the limit, and Latin-1 turns each
    // byte into a unit, so up to four times the limit can arrive. With neither name set, the title
    // is empty, not nullopt.
    if (title.size() > kLongestWholeTitle) title.resize(kLongestWholeTitle);
    return title;
}

}  // namespace platform::x11
