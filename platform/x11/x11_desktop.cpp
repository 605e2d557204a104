#include "platform/x11/x11_desktop.h"

#include <xcb/res.h>

#include "platform/desktop_watch.h"
#include "platform/portable/title_record_text.h"
#include "platform/posix/procfs_command_line.h"
#include "platform/posix/procfs_snapshot.h"
#include "platform/text_encoding.h"
#include "platform/x11/property_reply.h"
#include "platform/x11/property_text.h"
#include "platform/x11/x11_watch.h"

namespace platform::x11 {

namespace {

// The X-Resource extension, which names windows' owners, is asked for along
// with the atoms: one round trip for both.
Atoms internAskingForResourceExtension(xcb_connection_t* aConnection) {
    xcb_prefetch_extension_data(aConnection, &xcb_res_id);
    return Atoms::intern(aConnection);
}

}  // namespace

X11Desktop::X11Desktop(const std::string& aDisplay)
    : fConnection(XcbConnection::open(aDisplay)),
      fAtoms(internAskingForResourceExtension(fConnection.get())),
      fXlibText(aDisplay),
      fClientTree(fConnection, fAtoms),
      fFactsReader(fConnection, fAtoms, fXlibText) {
    fConnection.checkAlive();
}

void X11Desktop::enumerateWindows(const WindowVisitor& aVisitor) {
    // The window manager may have changed since the last read: its check
    // window is asked for now, and its answer taken by the read, at no round trip of its own.
    fFactsReader.askForWindowManager();
    const std::vector<xcb_window_t> clients = fClientTree.topLevelClients();
    const std::vector<std::optional<WindowFacts>> facts = fFactsReader.read(clients);
    for (std::size_t i = 0; i < clients.size(); ++i) aVisitor(clients[i], facts[i] ? &*facts[i] : nullptr);
}

std::optional<WindowFacts> X11Desktop::windowFacts(WindowHandle aHandle) {
    return fFactsReader.read({static_cast<xcb_window_t>(aHandle)}).front();
}

std::optional<std::u16string> X11Desktop::wholeTitle(WindowHandle aHandle) {
    return fFactsReader.readWholeTitle(static_cast<xcb_window_t>(aHandle));
}

std::unique_ptr<ProcessSnapshot> X11Desktop::snapshotProcesses() { return std::make_unique<posix::ProcfsSnapshot>(); }

namespace {

// The child of the root that holds aWindow (itself when it is one); none
// when it is gone or is the root.
xcb_window_t rootChildHolding(xcb_connection_t* aConnection, xcb_window_t aRoot, xcb_window_t aWindow) {
    // A bound on the depth: a tree is never this deep, and a hostile one cannot make the walk endless.
    for (int depth = 0; depth < 64 && aWindow != XCB_WINDOW_NONE && aWindow != aRoot; ++depth) {
        const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(aConnection, xcb_query_tree(aConnection, aWindow), nullptr));
        if (!tree) return XCB_WINDOW_NONE;
        if (tree->parent == aRoot) return aWindow;
        aWindow = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

}  // namespace

// The window manager says which window is active (EWMH); without one, the
// focus names a window, whose top-level client is the one meant.
std::optional<WindowHandle> X11Desktop::activeWindow() {
    xcb_connection_t* connection = fConnection.get();
    const xcb_window_t root = fConnection.root();
    static constexpr std::string_view kActive = "_NET_ACTIVE_WINDOW";
    const XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, kActive.size(), kActive.data()), nullptr));
    if (atom && atom->atom != XCB_ATOM_NONE) {
        bool rootGone = false;
        const PropertyReply reply = collect(connection, askProperty(connection, root, atom->atom, 1), rootGone);
        const std::span<const uint32_t> windows = longsOf(reply);
        if (reply && reply->type == XCB_ATOM_WINDOW && !windows.empty() && windows.front() != XCB_WINDOW_NONE) {
            return windows.front();
        }
    }
    const XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    fConnection.checkAlive();
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focus->focus == root) {
        return std::nullopt;
    }
    const xcb_window_t child = rootChildHolding(connection, root, focus->focus);
    if (child == XCB_WINDOW_NONE) return std::nullopt;
    const std::vector<xcb_window_t> clients = fClientTree.clientsOfRootChildren({child});
    if (clients.empty() || clients.front() == XCB_WINDOW_NONE) return std::nullopt;
    return clients.front();
}

namespace {

// A client's process id is the server's answer: it names a process on this
// machine only when the client runs here, as the executable name does.
std::filesystem::path processDirectory(ProcessId aProcessId) { return "/proc/" + std::to_string(aProcessId); }

}  // namespace

ProcessCommandLine X11Desktop::commandLineOf(ProcessId aProcessId) {
    if (aProcessId == 0) return {};
    return posix::commandLineIn(processDirectory(aProcessId));
}

std::uint64_t X11Desktop::processStartTime(ProcessId aProcessId) {
    return aProcessId == 0 ? 0 : posix::startTimeIn(processDirectory(aProcessId));
}

SetTitleResult X11Desktop::setWindowText(WindowHandle aHandle, const std::u16string& aText) {
    xcb_connection_t* connection = fConnection.get();
    const auto window = static_cast<xcb_window_t>(aHandle);
    const std::string utf8 = toUtf8(aText);
    // WM_NAME for older readers, in the ICCCM's encodings.
    const EncodedWmName wmName = encodeWmName(aText, fXlibText);
    const xcb_atom_t wmNameType = wmName.type == EncodedWmName::Type::String         ? xcb_atom_t{XCB_ATOM_STRING}
                                  : wmName.type == EncodedWmName::Type::CompoundText ? fAtoms.compoundText
                                                                                     : fAtoms.utf8String;
    // An application that names its window by WM_NAME alone gets no
    // _NET_WM_NAME from us: window managers and readers prefer that one, and
    // would show ours for ever over the titles the application sets later.
    std::vector<xcb_void_cookie_t> writes;
    const bool byWmNameAlone = namesItselfByWmNameAlone(window);
    // Read before the title changes: the icon name is compared with the title it had.
    const bool iconName = iconNameFollowsTitle(window);
    if (!byWmNameAlone) {
        writes.push_back(xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window, fAtoms.netWmName,
                                                     fAtoms.utf8String, 8, static_cast<uint32_t>(utf8.size()),
                                                     utf8.data()));
    }
    writes.push_back(xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                                                 wmNameType, 8, static_cast<uint32_t>(wmName.bytes.size()),
                                                 wmName.bytes.data()));
    if (iconName) {
        if (!byWmNameAlone) {
            writes.push_back(xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window,
                                                         fAtoms.netWmIconName, fAtoms.utf8String, 8,
                                                         static_cast<uint32_t>(utf8.size()), utf8.data()));
        }
        writes.push_back(xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_ICON_NAME,
                                                     wmNameType, 8, static_cast<uint32_t>(wmName.bytes.size()),
                                                     wmName.bytes.data()));
    }
    std::optional<std::uint32_t> failure;
    for (const xcb_void_cookie_t cookie : writes) {
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
        if (error && !failure) failure = error->error_code;
    }
    // A broken connection reports no error for the request: never take that for success.
    fConnection.checkAlive();
    if (!failure) return SetTitleResult::ok();
    return *failure == XCB_WINDOW ? windowGone() : SetTitleResult::refused(*failure);
}

namespace {

xcb_get_property_cookie_t askTitleRecord(xcb_connection_t* aConnection, const Atoms& someAtoms, xcb_window_t aWindow) {
    const auto length = static_cast<uint32_t>((kLongestTitleRecord + 3) / 4);  // in 32-bit units
    return xcb_get_property(aConnection, 0, aWindow, someAtoms.titleRecord, someAtoms.utf8String, 0, length);
}

// A record of another type, or longer than any we write, is none of ours.
std::optional<TitleRecord> titleRecordOf(const PropertyReply& aReply, bool aGone, const Atoms& someAtoms) {
    if (aGone || !aReply || aReply->type != someAtoms.utf8String || aReply->bytes_after > 0) return std::nullopt;
    return decodeTitleRecord(bytesOf(aReply));
}

}  // namespace

std::optional<TitleRecord> X11Desktop::titleRecord(WindowHandle aHandle) {
    return titleRecords({aHandle}).front();
}

// Every request first, then every reply: one round trip for all the windows.
std::vector<std::optional<TitleRecord>> X11Desktop::titleRecords(const std::vector<WindowHandle>& someWindows) {
    xcb_connection_t* connection = fConnection.get();
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(someWindows.size());
    for (const WindowHandle window : someWindows) {
        cookies.push_back(askTitleRecord(connection, fAtoms, static_cast<xcb_window_t>(window)));
    }
    std::vector<std::optional<TitleRecord>> records;
    records.reserve(someWindows.size());
    for (const xcb_get_property_cookie_t cookie : cookies) {
        bool gone = false;
        const PropertyReply reply = collect(connection, cookie, gone);
        records.push_back(titleRecordOf(reply, gone, fAtoms));
    }
    fConnection.checkAlive();
    return records;
}

bool X11Desktop::storeTitleRecord(WindowHandle aHandle, const TitleRecord& aRecord) {
    xcb_connection_t* connection = fConnection.get();
    const std::string bytes = encodeTitleRecord(aRecord);
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(
        connection, xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(aHandle),
                                                fAtoms.titleRecord, fAtoms.utf8String, 8,
                                                static_cast<uint32_t>(bytes.size()), bytes.data())));
    fConnection.checkAlive();
    return !error;
}

void X11Desktop::eraseTitleRecord(WindowHandle aHandle) {
    xcb_connection_t* connection = fConnection.get();
    // A window gone meanwhile has nothing left to erase.
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(
        connection, xcb_delete_property_checked(connection, static_cast<xcb_window_t>(aHandle), fAtoms.titleRecord)));
    fConnection.checkAlive();
}

bool X11Desktop::namesItselfByWmNameAlone(xcb_window_t aWindow) {
    xcb_connection_t* connection = fConnection.get();
    // Only the types are needed: no value is sent back.
    const xcb_get_property_cookie_t netWmName = askProperty(connection, aWindow, fAtoms.netWmName, 0);
    const xcb_get_property_cookie_t wmName = askProperty(connection, aWindow, XCB_ATOM_WM_NAME, 0);
    bool gone = false;
    const PropertyReply netWmNameReply = collect(connection, netWmName, gone);
    const PropertyReply wmNameReply = collect(connection, wmName, gone);
    // A _NET_WM_NAME of another type than UTF8_STRING is passed over as a title, as window managers do.
    const bool hasNetWmName = netWmNameReply && netWmNameReply->type == fAtoms.utf8String;
    const bool hasWmName = wmNameReply && wmNameReply->type != XCB_ATOM_NONE;
    return !gone && hasWmName && !hasNetWmName;
}

bool X11Desktop::iconNameFollowsTitle(xcb_window_t aWindow) {
    xcb_connection_t* connection = fConnection.get();
    constexpr uint32_t kLength = 1024;  // 32-bit units: as a title is read
    const xcb_get_property_cookie_t cookies[] = {
        askProperty(connection, aWindow, fAtoms.netWmName, kLength),
        askProperty(connection, aWindow, XCB_ATOM_WM_NAME, kLength),
        askProperty(connection, aWindow, fAtoms.netWmIconName, kLength),
        askProperty(connection, aWindow, XCB_ATOM_WM_ICON_NAME, kLength),
    };
    bool gone = false;
    const PropertyReply netWmName = collect(connection, cookies[0], gone);
    const PropertyReply wmName = collect(connection, cookies[1], gone);
    const PropertyReply netWmIconName = collect(connection, cookies[2], gone);
    const PropertyReply wmIconName = collect(connection, cookies[3], gone);
    if (gone) return false;
    // The EWMH name when it is UTF8_STRING, else the ICCCM one, as for the title.
    const auto textOf = [this](const PropertyReply& anEwmh, const PropertyReply& anIcccm) -> std::optional<std::string> {
        if (anEwmh && anEwmh->type == fAtoms.utf8String) return std::string(bytesOf(anEwmh));
        if (!anIcccm || anIcccm->type == XCB_ATOM_NONE) return std::nullopt;
        const std::u16string text =
            anIcccm->type == fAtoms.compoundText
                ? decodeCompoundText(bytesOf(anIcccm), fXlibText)
                : decodePropertyText(bytesOf(anIcccm), anIcccm->type == fAtoms.utf8String ? PropertyEncoding::Utf8
                                                                                            : PropertyEncoding::Latin1);
        return toUtf8(text);
    };
    const std::optional<std::string> iconName = textOf(netWmIconName, wmIconName);
    return !iconName || iconName == textOf(netWmName, wmName);
}

std::unique_ptr<DesktopWatch> X11Desktop::watch(const std::vector<std::filesystem::path>& someRuleFiles) {
    return std::make_unique<X11Watch>(fConnection, fAtoms, fClientTree, someRuleFiles);
}

}  // namespace platform::x11
