// The title prompt on X11: a small window of quelvane's own, drawn with Xft,
// whose font falls back, character by character, to one fontconfig finds for
// it, so that any title shows. The current title is filled in and selected:
// typing replaces it, Backspace clears it, an arrow key, Home or End keeps it
// to edit at its end; Ctrl+V pastes the clipboard, the middle button the
// primary selection. Enter confirms; Escape or closing the window cancels.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xft/Xft.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "platform/desktop.h"
#include "platform/text_encoding.h"
#include "platform/title_prompt.h"

namespace platform {
namespace {

constexpr int kWidth = 560;  // the least width
constexpr int kHeight = 72;
constexpr int kMargin = 10;
// What a paste or typing may add up to: no title is longer.
constexpr std::size_t kLongestAnswer = kLongestWholeTitle;

struct DisplayCloser {
    void operator()(Display* aDisplay) const { XCloseDisplay(aDisplay); }
};

// Fontconfig's configuration, which Xft loads at the first font and keeps
// for the process: released once the display (and with it Xft's cache of
// it) is closed, as nothing else in quelvane uses fontconfig.
struct FontconfigRelease {
    FontconfigRelease() = default;
    FontconfigRelease(const FontconfigRelease&) = delete;
    FontconfigRelease& operator=(const FontconfigRelease&) = delete;
    ~FontconfigRelease() { FcFini(); }
};

std::u32string toCodePoints(std::u16string_view aText) {
    std::u32string points;
    for (std::size_t i = 0; i < aText.size(); ++i) {
        char32_t unit = aText[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < aText.size() && aText[i + 1] >= 0xDC00 && aText[i + 1] <= 0xDFFF) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (aText[i + 1] - 0xDC00);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            unit = 0xFFFD;
        }
        points += unit;
    }
    return points;
}

std::u16string toUtf16(const std::u32string& somePoints) {
    std::u16string text;
    for (const char32_t point : somePoints) {
        if (point >= 0x10000) {
            text += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
            text += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            text += static_cast<char16_t>(point);
        }
    }
    return text;
}

// The code point a key stands for; 0 for none (a function key, a modifier).
char32_t codePointOf(KeySym aKey) {
    if ((aKey >= 0x20 && aKey <= 0x7E) || (aKey >= 0xA0 && aKey <= 0xFF)) return static_cast<char32_t>(aKey);
    if ((aKey & 0xFF000000) == 0x01000000) return static_cast<char32_t>(aKey & 0x00FFFFFF);
    return 0;
}

class X11TitlePrompt final : public TitlePrompt {
public:
    X11TitlePrompt() : fDisplay(XOpenDisplay(nullptr)) {
        if (!fDisplay) {
            const char* name = std::getenv("DISPLAY");
            throw DesktopUnavailable(std::string("Cannot open an X display for the title prompt: ") +
                                     (name ? std::string("DISPLAY=") + name : "DISPLAY is not set"));
        }
        fScreen = DefaultScreen(fDisplay.get());
        fFont = XftFontOpenName(fDisplay.get(), fScreen, "sans-13");
        if (!fFont) throw DesktopUnavailable("No font for the title prompt");
    }
    ~X11TitlePrompt() override {
        for (const auto& [point, font] : fFallbacks) {
            if (font != nullptr && font != fFont) XftFontClose(fDisplay.get(), font);
        }
        XftFontClose(fDisplay.get(), fFont);
    }
    X11TitlePrompt(const X11TitlePrompt&) = delete;
    X11TitlePrompt& operator=(const X11TitlePrompt&) = delete;

    std::optional<std::u16string> ask(std::u16string_view aQuestion, std::u16string_view aDefault) override {
        Display* display = fDisplay.get();
        const Window root = RootWindow(display, fScreen);
        const std::u32string question = toCodePoints(aQuestion);
        // Wide enough for the question, within reason.
        const int width = std::clamp(textWidth(question) + 2 * kMargin, kWidth, 3 * kWidth);
        XSetWindowAttributes attributes{};
        attributes.background_pixel = WhitePixel(display, fScreen);
        attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask | FocusChangeMask;
        const Window window = XCreateWindow(display, root, 200, 200, static_cast<unsigned>(width), kHeight, 0,
                                            CopyFromParent, InputOutput,
                                            CopyFromParent, CWBackPixel | CWEventMask, &attributes);
        const WindowOwner owner{display, window};
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        const std::string name = "quelvane - new title";
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
        XStoreName(display, window, name.c_str());
        XClassHint hint{const_cast<char*>("quelvane"), const_cast<char*>("Quelvane")};
        XSetClassHint(display, window, &hint);
        Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&dialog), 1);
        Atom protocols[] = {deleteWindow};
        XSetWMProtocols(display, window, protocols, 1);
        XWMHints wmHints{};
        wmHints.flags = InputHint;
        wmHints.input = True;
        XSetWMHints(display, window, &wmHints);

        XftDraw* draw = XftDrawCreate(display, window, DefaultVisual(display, fScreen), DefaultColormap(display, fScreen));
        const DrawOwner drawOwner{draw};
        XftColor black{};
        XftColor highlight{};
        XftColorAllocName(display, DefaultVisual(display, fScreen), DefaultColormap(display, fScreen), "black", &black);
        XftColorAllocName(display, DefaultVisual(display, fScreen), DefaultColormap(display, fScreen), "#b5d5ff", &highlight);

        std::u32string answer = toCodePoints(aDefault);
        bool selected = !answer.empty();
        XMapRaised(display, window);

        const auto redraw = [&] {
            XClearWindow(display, window);
            drawText(draw, &black, kMargin, kMargin + fFont->ascent, question);
            const int baseline = kHeight - kMargin - fFont->descent;
            const auto lineHeight = static_cast<unsigned>(fFont->ascent + fFont->descent);
            if (selected) {
                XftDrawRect(draw, &highlight, kMargin, baseline - fFont->ascent,
                            static_cast<unsigned>(std::max(0, textWidth(answer))), lineHeight);
            }
            const int end = drawText(draw, &black, kMargin, baseline, answer);
            XftDrawRect(draw, &black, end + 1, baseline - fFont->ascent, 1, lineHeight);
            XFlush(display);
        };
        const auto insert = [&](const std::u32string& someText) {
            if (selected) answer.clear();
            selected = false;
            for (char32_t point : someText) {
                if (answer.size() >= kLongestAnswer) break;
                if (point == U'\n' || point == U'\r' || point == U'\t') point = U' ';
                if (point >= 0x20) answer += point;
            }
        };
        const auto paste = [&](Atom aSelection) {
            const Atom into = XInternAtom(display, "QUELVANE_PASTE", False);
            XConvertSelection(display, aSelection, utf8, into, window, CurrentTime);
        };

        for (;;) {
            XEvent event;
            XNextEvent(display, &event);
            switch (event.type) {
                case MapNotify:
                    XSetInputFocus(display, window, RevertToParent, CurrentTime);
                    break;
                case Expose:
                    if (event.xexpose.count == 0) redraw();
                    break;
                case ClientMessage:
                    if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) return std::nullopt;
                    break;
                case ButtonPress:
                    if (event.xbutton.button == Button2) paste(XA_PRIMARY);
                    break;
                case SelectionNotify:
                    if (event.xselection.property != None) {
                        insert(toCodePoints(fromUtf8(readPaste(window, event.xselection.property))));
                        redraw();
                    }
                    break;
                case KeyPress: {
                    KeySym key = NoSymbol;
                    char bytes[16];
                    XLookupString(&event.xkey, bytes, sizeof(bytes), &key, nullptr);
                    const bool control = (event.xkey.state & ControlMask) != 0;
                    if (key == XK_Return || key == XK_KP_Enter) return toUtf16(answer);
                    if (key == XK_Escape) return std::nullopt;
                    if (key == XK_BackSpace) {
                        if (selected) answer.clear();
                        if (!answer.empty()) answer.pop_back();
                        selected = false;
                    } else if (control && (key == XK_v || key == XK_V)) {
                        paste(XInternAtom(display, "CLIPBOARD", False));
                    } else if (control && (key == XK_u || key == XK_U)) {
                        answer.clear();
                        selected = false;
                    } else if (key == XK_Left || key == XK_Right || key == XK_Home || key == XK_End) {
                        selected = false;
                    } else if (const char32_t point = codePointOf(key); point != 0 && !control) {
                        insert(std::u32string(1, point));
                    }
                    redraw();
                    break;
                }
                default:
                    break;
            }
        }
    }

private:
    struct WindowOwner {
        Display* display;
        Window window;
        ~WindowOwner() {
            XDestroyWindow(display, window);
            XFlush(display);
        }
    };
    struct DrawOwner {
        XftDraw* draw;
        ~DrawOwner() { XftDrawDestroy(draw); }
    };

    // The font that shows aPoint: the prompt's own, else the one fontconfig finds for it.
    XftFont* fontFor(char32_t aPoint) {
        if (XftCharExists(fDisplay.get(), fFont, aPoint)) return fFont;
        const auto known = fFallbacks.find(aPoint);
        if (known != fFallbacks.end()) return known->second;
        XftFont* font = fFont;
        FcCharSet* characters = FcCharSetCreate();
        FcCharSetAddChar(characters, aPoint);
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-13"));
        FcPatternAddCharSet(pattern, FC_CHARSET, characters);
        FcResult result = FcResultNoMatch;
        FcPattern* match = XftFontMatch(fDisplay.get(), fScreen, pattern, &result);
        if (match != nullptr) {
            XftFont* opened = XftFontOpenPattern(fDisplay.get(), match);  // owns match
            if (opened != nullptr && XftCharExists(fDisplay.get(), opened, aPoint)) {
                font = opened;
            } else if (opened != nullptr) {
                XftFontClose(fDisplay.get(), opened);
            } else {
                FcPatternDestroy(match);  // no font took it
            }
        }
        FcPatternDestroy(pattern);
        FcCharSetDestroy(characters);
        // A bound on the fonts kept: a hostile title cannot open thousands.
        if (fFallbacks.size() < 512) fFallbacks.emplace(aPoint, font);
        return font;
    }

    int advance(XftFont* aFont, char32_t aPoint) {
        XGlyphInfo extents{};
        const FcChar32 point = aPoint;
        XftTextExtents32(fDisplay.get(), aFont, &point, 1, &extents);
        return extents.xOff;
    }

    int textWidth(const std::u32string& someText) {
        int width = 0;
        for (const char32_t point : someText) width += advance(fontFor(point), point);
        return width;
    }

    // Draws someText from (anX, aBaseline), each character in a font that has
    // it, controls as U+FFFD; returns where it ends.
    int drawText(XftDraw* aDraw, XftColor* aColor, int anX, int aBaseline, const std::u32string& someText) {
        for (char32_t point : someText) {
            if (point < 0x20 || point == 0x7F) point = 0xFFFD;
            XftFont* font = fontFor(point);
            const FcChar32 glyph = point;
            XftDrawString32(aDraw, aColor, font, anX, aBaseline, &glyph, 1);
            anX += advance(font, point);
            if (anX > kWidth * 4) break;  // far past the window: nothing more shows
        }
        return anX;
    }

    std::string readPaste(Window aWindow, Atom aProperty) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        std::string text;
        // At most what a title holds, as UTF-8: a huge selection is cut, not held whole.
        if (XGetWindowProperty(fDisplay.get(), aWindow, aProperty, 0, static_cast<long>(kLongestAnswer), True,
                               AnyPropertyType, &type, &format, &items, &left, &data) == Success &&
            data != nullptr) {
            if (format == 8) text.assign(reinterpret_cast<const char*>(data), items);
            XFree(data);
        }
        return text;
    }

    FontconfigRelease fFontconfig;  // before the display: released after it
    std::unique_ptr<Display, DisplayCloser> fDisplay;
    int fScreen = 0;
    XftFont* fFont = nullptr;
    std::map<char32_t, XftFont*> fFallbacks;
};

}  // namespace

std::unique_ptr<TitlePrompt> openTitlePrompt() { return std::make_unique<X11TitlePrompt>(); }

std::unique_ptr<TitlePrompt> openUsersTitlePrompt() {
    if (std::unique_ptr<TitlePrompt> terminal = openTerminalTitlePrompt()) return terminal;
    return openTitlePrompt();
}

}  // namespace platform
