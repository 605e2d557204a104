// COMPOUND_TEXT, the ICCCM's encoding for window texts beyond Latin-1 (xterm
// writes every such title in it), read and written by libX11's own
// text-property conversion rather than by a decoder of our own.
//
// Xlib converts only on a display of its own: it interns the encoding atoms
// there, once. That display is opened on first need, apart from the XCB
// connection, because opening it costs several round trips and most desktops
// never use COMPOUND_TEXT.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct _XDisplay;  // Xlib's Display, kept out of this header with Xlib's macros

namespace platform::x11 {

class XlibTextConverter {
public:
    // aDisplayName as in $DISPLAY; nothing is opened yet.
    explicit XlibTextConverter(std::string aDisplayName);

    // One COMPOUND_TEXT string (no zero byte) as UTF-8, as Xlib reads it;
    // nullopt when Xlib cannot convert it or cannot reach the display.
    std::optional<std::string> compoundTextToUtf8(std::string_view aBytes);

    // aText (UTF-8, no zero byte) as COMPOUND_TEXT, as Xlib writes it;
    // nullopt when Xlib cannot convert all of it or cannot reach the display.
    std::optional<std::string> utf8ToCompoundText(const std::string& aText);

private:
    struct DisplayCloser {
        void operator()(_XDisplay* aDisplay) const noexcept;
    };

    _XDisplay* display();

    std::string fDisplayName;
    std::unique_ptr<_XDisplay, DisplayCloser> fDisplay;
    bool fOpenFailed = false;
};

}  // namespace platform::x11
