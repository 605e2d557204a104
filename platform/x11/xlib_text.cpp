#include "platform/x11/xlib_text.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <clocale>
#include <mutex>

namespace platform::x11 {
namespace {

// Xlib chooses its converters by the C library's global LC_CTYPE (a thread's
// uselocale is not looked at). In the "C" locale it leaves out characters
// beyond its few legacy character sets; in a UTF-8 locale it keeps them in
// UTF-8 segments, as the X applications of a UTF-8 desktop do. So LC_CTYPE is
// C.UTF-8 for the call, and the tool's own locale is back as it was after it
// (setlocale is process-wide; the tool converts on its one thread).
class Utf8CtypeForXlib {
public:
    Utf8CtypeForXlib() {
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        if (current != nullptr) fPrevious = current;
        fChanged = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    }
    ~Utf8CtypeForXlib() {
        if (fChanged && !fPrevious.empty()) std::setlocale(LC_CTYPE, fPrevious.c_str());
    }
    Utf8CtypeForXlib(const Utf8CtypeForXlib&) = delete;
    Utf8CtypeForXlib& operator=(const Utf8CtypeForXlib&) = delete;

private:
    std::string fPrevious;
    bool fChanged = false;
};

// Xlib's default handlers end the process when the display breaks or reports
// an error. Here a lost display only means that texts cannot be converted
// (the XCB connection reports the loss to the run), so the handlers return.
// They are the process's: Xlib is used for nothing else.
int ignoreError(Display*, XErrorEvent*) { return 0; }
int ignoreIoError(Display*) { return 0; }
void stayAlive(Display*, void*) {}

void installHandlersOnce() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        XSetErrorHandler(ignoreError);
        XSetIOErrorHandler(ignoreIoError);
    });
}

}  // namespace

XlibTextConverter::XlibTextConverter(std::string aDisplayName) : fDisplayName(std::move(aDisplayName)) {}

void XlibTextConverter::DisplayCloser::operator()(_XDisplay* aDisplay) const noexcept { XCloseDisplay(aDisplay); }

Display* XlibTextConverter::display() {
    if (fDisplay || fOpenFailed) return fDisplay.get();
    installHandlersOnce();
    fDisplay.reset(XOpenDisplay(fDisplayName.c_str()));
    if (fDisplay) {
        XSetIOErrorExitHandler(fDisplay.get(), stayAlive, nullptr);
    } else {
        fOpenFailed = true;  // asked once: the run goes on without it
    }
    return fDisplay.get();
}

std::optional<std::string> XlibTextConverter::compoundTextToUtf8(std::string_view aBytes) {
    if (aBytes.empty()) return std::string();
    Display* display = this->display();
    if (display == nullptr) return std::nullopt;
    const Utf8CtypeForXlib utf8Ctype;
    XTextProperty property{};
    property.value = reinterpret_cast<unsigned char*>(const_cast<char*>(aBytes.data()));  // only read
    property.encoding = XInternAtom(display, "COMPOUND_TEXT", False);
    if (property.encoding == None) return std::nullopt;  // the display is lost
    property.format = 8;
    property.nitems = aBytes.size();
    char** list = nullptr;
    int count = 0;
    // A result above zero counts characters Xlib could not convert and left out.
    if (Xutf8TextPropertyToTextList(display, &property, &list, &count) < 0) return std::nullopt;
    std::string text = count > 0 && list != nullptr ? std::string(list[0]) : std::string();
    if (list != nullptr) XFreeStringList(list);
    return text;
}

std::optional<std::string> XlibTextConverter::utf8ToCompoundText(const std::string& aText) {
    Display* display = this->display();
    if (display == nullptr) return std::nullopt;
    const Utf8CtypeForXlib utf8Ctype;
    char* list[] = {const_cast<char*>(aText.c_str())};  // only read
    XTextProperty property{};
    const int unconverted = Xutf8TextListToTextProperty(display, list, 1, XCompoundTextStyle, &property);
    if (unconverted < 0) return std::nullopt;
    std::string bytes(reinterpret_cast<const char*>(property.value), property.nitems);
    XFree(property.value);
    // Characters it could not convert would come back as others: no COMPOUND_TEXT then.
    if (unconverted > 0) return std::nullopt;
    return bytes;
}

}  // namespace platform::x11
