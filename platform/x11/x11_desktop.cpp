#include "platform/x11/x11_desktop.h"

#include <xcb/res.h>

#include "platform/desktop_watch.h"
#include "platform/portable/title_record_text.h"
#include "platform/posix/procfs_command_line.h"
#include "platform/posix/procfs_snapshot.h"
#include "platform/text_encoding.h"
#include "platform/x11/property_reply.h"
#include "platform/x11/property_text.h"
#include "platform/x11/window_names.h"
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

// The records are asked in the facts' own first batch, each with its
// window's facts: no wait of their own (a batch of its own after the facts
// costs a third more time at 5,000 windows), and their answers are taken in
// the order they come.
void X11Desktop::enumerateWindowsWithRecords(const RecordedWindowVisitor& aVisitor) {
    fFactsReader.askForWindowManager();
    const std::vector<xcb_window_t> clients = fClientTree.topLevelClients();
    std::vector<std::optional<TitleRecord>> records;
    const std::vector<std::optional<WindowFacts>> facts = fFactsReader.read(clients, &records);
    const std::optional<TitleRecord> none;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        aVisitor(clients[i], facts[i] ? &*facts[i] : nullptr, facts[i] ? records[i] : none);
    }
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

namespace {

bool iconNameReadsAs(const std::optional<std::u16string>& aName, std::u16string_view aText) {
    return aName && *aName == keptByRead(aText);
}

}  // namespace

SetTitleResult X11Desktop::setWindowText(WindowHandle aHandle, const std::u16string& aText) {
    const std::optional<WindowNames> names =
        readWindowNames(fConnection.get(), fAtoms, fXlibText, static_cast<xcb_window_t>(aHandle));
    fConnection.checkAlive();
    if (!names) return windowGone();
    // Compared with the title it had: an icon name that was the title, or none, follows it.
    const bool follow = !names->iconName() || names->iconName() == names->title();
    const IconNameWrite icon = follow ? IconNameWrite::set : IconNameWrite::keep;
    return writeNames(aHandle, *names, aText, icon, icon);
}

std::optional<IconNames> X11Desktop::iconNames(WindowHandle aHandle, std::u16string_view aTitle) {
    const std::optional<WindowNames> names =
        readWindowNames(fConnection.get(), fAtoms, fXlibText, static_cast<xcb_window_t>(aHandle));
    fConnection.checkAlive();
    if (!names) return std::nullopt;
    const bool follow = !names->iconName() || iconNameReadsAs(names->iconName(), aTitle);
    if (!follow) return IconNames{};
    return IconNames{true, static_cast<std::uint8_t>((names->netWmIconName ? 0 : kNetWmIconNameUnset) |
                                                     (names->wmIconName ? 0 : kWmIconNameUnset))};
}

SetTitleResult X11Desktop::retitle(WindowHandle aHandle, const std::u16string& aText, const TitleRecord& aRecord) {
    if (!aRecord.iconNames) return setWindowText(aHandle, aText);
    const std::optional<WindowNames> names =
        readWindowNames(fConnection.get(), fAtoms, fXlibText, static_cast<xcb_window_t>(aHandle));
    fConnection.checkAlive();
    if (!names) return windowGone();
    // As they stood before the first rename: one that had none still follows
    // the title, though it now shows an earlier title of ours.
    const IconNameWrite icon = aRecord.iconNames->followTitle ? IconNameWrite::set : IconNameWrite::keep;
    return writeNames(aHandle, *names, aText, icon, icon);
}

SetTitleResult X11Desktop::giveBackTitle(WindowHandle aHandle, const std::u16string& anAppTitle,
                                         const TitleRecord* aRecord) {
    const std::optional<WindowNames> names =
        readWindowNames(fConnection.get(), fAtoms, fXlibText, static_cast<xcb_window_t>(aHandle));
    fConnection.checkAlive();
    if (!names) return windowGone();
    // Pointed at, not copied: GCC at -O1 takes a copied optional's fields for unset.
    const IconNames* before = aRecord != nullptr && aRecord->iconNames ? &*aRecord->iconNames : nullptr;
    // Only an icon name that shows our title is ours to give back: one the
    // application has set since is its own.
    const std::u16string ours = aRecord != nullptr ? aRecord->written : names->title().value_or(u"");
    const auto giveBack = [&](const std::optional<std::u16string>& aName, std::uint8_t anUnsetBit) {
        if ((before != nullptr && !before->followTitle) || !iconNameReadsAs(aName, ours)) return IconNameWrite::keep;
        return before != nullptr && (before->unset & anUnsetBit) != 0 ? IconNameWrite::remove : IconNameWrite::set;
    };
    // A window whose application has set that title again itself gets only its icon names back.
    const bool titleToo = names->title() != keptByRead(anAppTitle);
    return writeNames(aHandle, *names, anAppTitle, giveBack(names->netWmIconName, kNetWmIconNameUnset),
                      giveBack(names->wmIconName, kWmIconNameUnset), titleToo);
}

SetTitleResult X11Desktop::writeNames(WindowHandle aHandle, const WindowNames& someNames, const std::u16string& aText,
                                      IconNameWrite aNetWmIconName, IconNameWrite aWmIconName, bool aTitleToo) {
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
    // So too for its icon name.
    const bool byWmNameAlone = someNames.wmName && !someNames.netWmName;
    const auto writeUtf8 = [&](xcb_atom_t aProperty) {
        return xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window, aProperty, fAtoms.utf8String, 8,
                                           static_cast<uint32_t>(utf8.size()), utf8.data());
    };
    const auto writeIcccm = [&](xcb_atom_t aProperty) {
        return xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window, aProperty, wmNameType, 8,
                                           static_cast<uint32_t>(wmName.bytes.size()), wmName.bytes.data());
    };
    std::vector<xcb_void_cookie_t> writes;
    if (aTitleToo && !byWmNameAlone) writes.push_back(writeUtf8(fAtoms.netWmName));
    if (aTitleToo) writes.push_back(writeIcccm(XCB_ATOM_WM_NAME));
    if (aNetWmIconName == IconNameWrite::set && !byWmNameAlone) writes.push_back(writeUtf8(fAtoms.netWmIconName));
    if (aNetWmIconName == IconNameWrite::remove) {
        writes.push_back(xcb_delete_property_checked(connection, window, fAtoms.netWmIconName));
    }
    if (aWmIconName == IconNameWrite::set) writes.push_back(writeIcccm(XCB_ATOM_WM_ICON_NAME));
    if (aWmIconName == IconNameWrite::remove) {
        writes.push_back(xcb_delete_property_checked(connection, window, XCB_ATOM_WM_ICON_NAME));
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

std::unique_ptr<DesktopWatch> X11Desktop::watch(const std::vector<std::filesystem::path>& someRuleFiles) {
    return std::make_unique<X11Watch>(fConnection, fAtoms, fClientTree, someRuleFiles);
}

}  // namespace platform::x11
