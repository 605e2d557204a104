// The catalogue's facts of X11 windows, read in batches: every window's
// requests first, then every reply, so a read costs a few round trips however
// many windows it covers. What most windows answer at once (_NET_WM_NAME,
// WM_CLASS, WM_WINDOW_ROLE, the EWMH type and state, WM_STATE, the owner from
// the X-Resource extension)
// is asked of all; the fallbacks (WM_NAME, _NET_WM_PID from this host, the
// rest of a long WM_CLASS, the desktop of a normal window that is not
// viewable) only of the windows that need them, in a second batch.
#pragma once

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/x11/atoms.h"
#include "platform/x11/property_reply.h"
#include "platform/x11/xcb_connection.h"
#include "platform/x11/xlib_text.h"

namespace platform::x11 {

// The request for a window's title record (a property of our own, in
// UTF-8), and the record its reply holds: nullopt for none, for a window
// gone, and for one of another type or longer than any we write.
xcb_get_property_cookie_t askTitleRecord(xcb_connection_t* aConnection, const Atoms& someAtoms, xcb_window_t aWindow);
std::optional<TitleRecord> titleRecordOf(const PropertyReply& aReply, bool aGone, const Atoms& someAtoms);

class WindowFactsReader {
public:
    // Reads through aConnection, decoding COMPOUND_TEXT with aXlibText; both
    // must outlive the reader.
    WindowFactsReader(const XcbConnection& aConnection, const Atoms& someAtoms, XlibTextConverter& aXlibText);

    // The facts of every window; nullopt for a window gone. With
    // someRecords, each window's title record too, asked with its facts in
    // the first batch (nullopt for none).
    std::vector<std::optional<WindowFacts>> read(const std::vector<xcb_window_t>& someWindows,
                                                 std::vector<std::optional<TitleRecord>>* someRecords = nullptr);

    // Finds the window manager's check window again (its
    // _NET_SUPPORTING_WM_CHECK, which names itself too): the window manager
    // may have changed since. read() finds it once by itself.
    void findWindowManager();
    // The same, but only asked now: the next read() takes the answer, and
    // asks the check window about itself in its own first batch, so that
    // finding it costs no round trip of its own.
    void askForWindowManager();

    // The window's whole title, as read() picks it, up to kLongestWholeTitle
    // units; nullopt when the window is gone.
    std::optional<std::u16string> readWholeTitle(xcb_window_t aWindow);

private:
    struct FirstAsk {
        xcb_get_property_cookie_t netWmName, wmClass, role, type, state, wmState;
        xcb_res_query_client_ids_cookie_t owner;
        xcb_get_window_attributes_cookie_t attributes;
        std::optional<xcb_get_property_cookie_t> record;
    };
    // What the first replies left open about one window.
    struct Followup {
        bool name = false;               // no _NET_WM_NAME: read WM_NAME
        bool pid = false;                // no owner known: read _NET_WM_PID and the host
        std::size_t wmClassSize = 0;     // WM_CLASS was cut: its whole size
        bool desktop = false;            // normal but not viewable: on the desktop in front?
        bool any() const { return name || pid || wmClassSize > 0 || desktop; }
    };
    struct SecondAsk {
        xcb_get_property_cookie_t wmName, pid, machine, wmClass, desktop;
    };

    FirstAsk askFirst(xcb_window_t aWindow, bool aRecord);
    std::optional<WindowFacts> takeFirst(const FirstAsk& anAsk, Followup& aFollowup, bool& anOverrideRedirect,
                                         std::optional<TitleRecord>& aRecord);
    bool ofWindowManager(xcb_window_t aWindow, bool anOverrideRedirect) const;
    SecondAsk askSecond(xcb_window_t aWindow, const Followup& aFollowup);
    // Fills in what the second replies tell; false when the window went meanwhile.
    bool takeSecond(const SecondAsk& anAsk, const Followup& aFollowup, std::optional<std::uint32_t> aCurrentDesktop,
                    WindowFacts& someFacts);
    std::u16string titleOfWmName(const PropertyReply& aReply);
    std::optional<std::uint32_t> readCurrentDesktop();
    ProcessId ownerOf(xcb_res_query_client_ids_cookie_t aCookie);
    void takeResourceVersion();

    const XcbConnection& fConnection;
    const Atoms& fAtoms;
    XlibTextConverter& fXlibText;
    bool fHasResourceExtension = false;
    std::optional<xcb_res_query_version_cookie_t> fResourceVersionAsked;  // until the first read
    std::string fHostName;
    // The window manager's check window (XCB_WINDOW_NONE: none runs), once found.
    std::optional<xcb_window_t> fWmCheck;
    // The root's _NET_SUPPORTING_WM_CHECK, asked and not yet taken.
    std::optional<xcb_get_property_cookie_t> fRootCheckAsked;
};

}  // namespace platform::x11
