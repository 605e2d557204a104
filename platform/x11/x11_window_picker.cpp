/*
 * Lets the user point at a window with the mouse. pick() grabs the pointer and then the keyboard
 * on the root window, tells the caller it is ready, and reads events until a click, Escape or the
 * time limit settles the outcome. A left click gives a child of the root, which the client tree
 * resolves to a client window. Crosshair and Grab undo their effect on the server in their
 * destructors, so returns and exceptions alike give the devices back. Both waiting loops check the
 * connection before they sleep.
 */
#include "platform/x11/x11_window_picker.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// The cursor font's crosshair glyph and its mask (X11/cursorfont.h).
constexpr std::uint16_t kCrosshairGlyph = 34;
constexpr xcb_keysym_t kEscapeKeysym = 0xFF1B;
constexpr xcb_button_t kLeftButton = 1;
constexpr xcb_button_t kRightButton = 3;
// A grab fails while another client holds one a moment longer (a window
// manager's, a key still down from starting the tool): tried again this long.
constexpr std::chrono::milliseconds kGrabPatience{1000};
// After the picking press, how long its release is waited for, so that no
// application under the pointer gets a release without its press.
constexpr std::chrono::milliseconds kReleaseWait{2000};

// A crosshair from the server's cursor font, freed with the object.
class Crosshair {
public:
    explicit Crosshair(xcb_connection_t* aConnection) : fConnection(aConnection), fCursor(xcb_generate_id(aConnection)) {
        const xcb_font_t font = xcb_generate_id(aConnection);
        constexpr char kFontName[] = "cursor";
        xcb_open_font(aConnection, font, static_cast<std::uint16_t>(std::strlen(kFontName)), kFontName);
        xcb_create_glyph_cursor(aConnection, fCursor, font, font, kCrosshairGlyph, kCrosshairGlyph + 1, 0, 0, 0,
                                0xFFFF, 0xFFFF, 0xFFFF);
        // The server keeps what the cursor needs, so the font can go at once.
        xcb_close_font(aConnection, font);
    }
    ~Crosshair() {
        xcb_free_cursor(fConnection, fCursor);
        xcb_flush(fConnection);
    }
    Crosshair(const Crosshair&) = delete;
    Crosshair& operator=(const Crosshair&) = delete;
    xcb_cursor_t id() const { return fCursor; }

private:
    xcb_connection_t* fConnection;
    xcb_cursor_t fCursor;
};

// An active grab of the pointer or the keyboard, let go with the object.
class Grab {
public:
    enum class Device { pointer, keyboard };

    Grab(xcb_connection_t* aConnection, Device aDevice) : fConnection(aConnection), fDevice(aDevice) {}
    ~Grab() {
        if (!fHeld) return;
        if (fDevice == Device::pointer) {
            xcb_ungrab_pointer(fConnection, XCB_CURRENT_TIME);
        } else {
            xcb_ungrab_keyboard(fConnection, XCB_CURRENT_TIME);
        }
        xcb_flush(fConnection);
    }
    Grab(const Grab&) = delete;
    Grab& operator=(const Grab&) = delete;

    // One attempt; whether the grab is held now.
    bool take(xcb_window_t aRoot, xcb_cursor_t aCursor) {
        // Stands for failure until a reply says otherwise: a request that ends without a reply
        // leaves the grab not held.
        std::uint8_t status = XCB_GRAB_STATUS_NOT_VIEWABLE;
        if (fDevice == Device::pointer) {
            // With owner_events 0 a press is reported relative to the root, whatever window it
            // hits. pick() relies on this when it reads the child field as a direct child of the
            // root.
            const xcb_grab_pointer_cookie_t cookie = xcb_grab_pointer(
                fConnection, 0, aRoot, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, aCursor, XCB_CURRENT_TIME);
            const XcbReply<xcb_grab_pointer_reply_t> reply(xcb_grab_pointer_reply(fConnection, cookie, nullptr));
            if (reply) status = reply->status;
        } else {
            const xcb_grab_keyboard_cookie_t cookie = xcb_grab_keyboard(fConnection, 0, aRoot, XCB_CURRENT_TIME,
                                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            const XcbReply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(fConnection, cookie, nullptr));
            if (reply) status = reply->status;
        }
        fHeld = status == XCB_GRAB_STATUS_SUCCESS;
        return fHeld;
    }

private:
    xcb_connection_t* fConnection;
    Device fDevice;
    bool fHeld = false;
};

// Tries at least once, then about every 20 ms until kGrabPatience has passed. The connection is
// checked before the deadline, so a lost display is not reported as another program's grab.
void takeGrab(const XcbConnection& aConnection, Grab& aGrab, xcb_cursor_t aCursor, const char* aWhat) {
    const auto deadline = Clock::now() + kGrabPatience;
    while (!aGrab.take(aConnection.root(), aCursor)) {
        aConnection.checkAlive();
        if (Clock::now() >= deadline) throw PickUnavailable(std::string("Another program holds the ") + aWhat);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The key codes that give Escape on this keyboard.
std::vector<xcb_keycode_t> escapeKeys(xcb_connection_t* aConnection) {
    const xcb_setup_t* setup = xcb_get_setup(aConnection);
    // The X protocol keeps key codes within 8 to 255, so the count is at most 248 and fits the
    // byte the request takes.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const xcb_get_keyboard_mapping_cookie_t cookie =
        xcb_get_keyboard_mapping(aConnection, setup->min_keycode, static_cast<std::uint8_t>(count));
    const XcbReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(aConnection, cookie, nullptr));
    std::vector<xcb_keycode_t> keys;
    // Without a mapping the list is empty: no key cancels then, while the right button and the
    // time limit still end the pick.
    if (!reply || reply->keysyms_per_keycode == 0) return keys;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    for (int i = 0; i < length; ++i) {
        if (symbols[i] == kEscapeKeysym) {
            // The symbols lie in one flat array, keysyms_per_keycode of them for each key code in
            // turn. With min_keycode 8 and 7 symbols per key, index 9 gives 8 + 9 / 7 = 9. A key
            // with Escape in several columns is listed more than once, which does not disturb the
            // search in pick().
            keys.push_back(static_cast<xcb_keycode_t>(setup->min_keycode + i / reply->keysyms_per_keycode));
        }
    }
    return keys;
}

// The next event within aDeadline; nullptr when none came.
XcbReply<xcb_generic_event_t> nextEvent(const XcbConnection& aConnection, Clock::time_point aDeadline) {
    for (;;) {
        // Comes before the deadline check, so an event that has already arrived is delivered even
        // when the time is up.
        if (xcb_generic_event_t* event = xcb_poll_for_event(aConnection.get())) return XcbReply<xcb_generic_event_t>(event);
        aConnection.checkAlive();
        // Rounded up: 0.3 ms left becomes a wait of 1 ms, where rounding down would give up early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(aDeadline - Clock::now());
        if (left.count() <= 0) return nullptr;
        pollfd connection{xcb_get_file_descriptor(aConnection.get()), POLLIN, 0};
        // The cap keeps the value within int. The result is not needed: after an event, a timeout
        // or an interruption the loop looks afresh.
        poll(&connection, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 1000)));
    }
}

}  // namespace

X11WindowPicker::X11WindowPicker(const std::string& aDisplay)
    : fConnection(XcbConnection::open(aDisplay)), fAtoms(Atoms::intern(fConnection.get())), fClientTree(fConnection, fAtoms) {}

PickedWindow X11WindowPicker::pick(std::chrono::milliseconds aLimit, const std::function<void()>& anIsReady) {
    xcb_connection_t* connection = fConnection.get();
    const std::vector<xcb_keycode_t> escape = escapeKeys(connection);
    // Declared before the grabs and so destroyed after them: the pointer is let go before its
    // cursor is freed.
    const Crosshair crosshair(connection);
    Grab pointer(connection, Grab::Device::pointer);
    takeGrab(fConnection, pointer, crosshair.id(), "pointer");
    Grab keyboard(connection, Grab::Device::keyboard);
    takeGrab(fConnection, keyboard, XCB_NONE, "keyboard");
    if (anIsReady) anIsReady();

    // Counted from here, so the time spent on the grabs and in anIsReady does not use up aLimit.
    const auto deadline = Clock::now() + aLimit;
    std::optional<PickedWindow> answer;
    xcb_window_t under = XCB_NONE;
    while (!answer) {
        const XcbReply<xcb_generic_event_t> event = nextEvent(fConnection, deadline);
        if (!event) return {PickedWindow::Outcome::timedOut, 0};
        switch (event->response_type & 0x7F) {
            case XCB_BUTTON_PRESS: {
                const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event.get());
                if (press->detail == kLeftButton) {
                    under = press->child;
                    answer = PickedWindow{under == XCB_NONE ? PickedWindow::Outcome::nothing : PickedWindow::Outcome::picked, 0};
                } else if (press->detail == kRightButton) {
                    answer = PickedWindow{PickedWindow::Outcome::cancelled, 0};
                }
                break;
            }
            case XCB_KEY_PRESS: {
                const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
                if (std::find(escape.begin(), escape.end(), press->detail) != escape.end()) {
                    // Leaves at once: the wait for a release below follows a left or right press
                    // only.
                    return {PickedWindow::Outcome::cancelled, 0};
                }
                break;
            }
            default:
                break;
        }
    }
    // The release of that press is ours too, while the grab lasts.
    const auto releaseDeadline = Clock::now() + kReleaseWait;
    // Other events are dropped here. The answer stands whether a release came or the deadline
    // passed, and a cancelling right click goes through this wait too.
    while (const XcbReply<xcb_generic_event_t> event = nextEvent(fConnection, releaseDeadline)) {
        if ((event->response_type & 0x7F) == XCB_BUTTON_RELEASE) break;
    }
    if (answer->outcome == PickedWindow::Outcome::picked) {
        // front() relies on one result for each window passed in, as X11Watch does when it pairs
        // the results by index.
        answer->window = fClientTree.clientsOfRootChildren({under}).front();
    }
    return *answer;
}

}  // namespace platform::x11
