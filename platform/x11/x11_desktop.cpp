#include "platform/x11/x11_desktop.h"

#include "platform/desktop_watch.h"
#include "platform/posix/procfs_snapshot.h"
#include "platform/text_encoding.h"
#include "platform/x11/property_text.h"
#include "platform/x11/x11_watch.h"

namespace platform::x11 {

X11Desktop::X11Desktop(const std::string& aDisplay)
    : fConnection(XcbConnection::open(aDisplay)),
      fAtoms(Atoms::intern(fConnection.get())),
      fXlibText(aDisplay),
      fClientTree(fConnection, fAtoms),
      fFactsReader(fConnection, fAtoms, fXlibText) {
    fConnection.checkAlive();
}

void X11Desktop::enumerateWindows(const WindowVisitor& aVisitor) {
    const std::vector<xcb_window_t> clients = fClientTree.topLevelClients();
    const std::vector<std::optional<WindowFacts>> facts = fFactsReader.read(clients);
    for (std::size_t i = 0; i < clients.size(); ++i) aVisitor(clients[i], facts[i] ? &*facts[i] : nullptr);
}

std::optional<WindowFacts> X11Desktop::windowFacts(WindowHandle aHandle) {
    return fFactsReader.read({static_cast<xcb_window_t>(aHandle)}).front();
}

std::unique_ptr<ProcessSnapshot> X11Desktop::snapshotProcesses() { return std::make_unique<posix::ProcfsSnapshot>(); }

SetTitleResult X11Desktop::setWindowText(WindowHandle aHandle, const std::u16string& aText) {
    xcb_connection_t* connection = fConnection.get();
    const auto window = static_cast<xcb_window_t>(aHandle);
    const std::string utf8 = toUtf8(aText);
    // WM_NAME for older readers, in the ICCCM's encodings.
    const EncodedWmName wmName = encodeWmName(aText, fXlibText);
    const xcb_atom_t wmNameType = wmName.type == EncodedWmName::Type::String         ? xcb_atom_t{XCB_ATOM_STRING}
                                  : wmName.type == EncodedWmName::Type::CompoundText ? fAtoms.compoundText
                                                                                     : fAtoms.utf8String;
    const xcb_void_cookie_t setNetWmName =
        xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window, fAtoms.netWmName, fAtoms.utf8String, 8,
                                    static_cast<uint32_t>(utf8.size()), utf8.data());
    const xcb_void_cookie_t setWmName =
        xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, wmNameType, 8,
                                    static_cast<uint32_t>(wmName.bytes.size()), wmName.bytes.data());
    std::optional<std::uint8_t> failure;
    for (const xcb_void_cookie_t cookie : {setNetWmName, setWmName}) {
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
        if (error && !failure) failure = error->error_code;
    }
    // A broken connection reports no error for the request: never take that for success.
    fConnection.checkAlive();
    if (!failure) return SetTitleResult::ok();
    return *failure == XCB_WINDOW ? windowGone() : SetTitleResult::refused(*failure);
}

std::unique_ptr<DesktopWatch> X11Desktop::watch(const std::filesystem::path& aRuleFile) {
    return std::make_unique<X11Watch>(fConnection, fAtoms, fClientTree, aRuleFile);
}

}  // namespace platform::x11
