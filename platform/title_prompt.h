// Asking the user for a window's new title: one line of text, the current
// title filled in and selected. One backend per platform (a dialog on
// Windows, an entry window on X11), the terminal when standard input is one,
// and a scripted one for tests; openTitlePrompt() picks this platform's window.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class TitlePrompt {
public:
    virtual ~TitlePrompt() = default;

    // Shows aQuestion with aDefault filled in and selected and waits for the
    // user: the text confirmed (Enter, possibly empty), or nullopt when the
    // user cancelled (Escape, the window closed, the end of the input).
    // Throws DesktopUnavailable when the desktop cannot be reached.
    virtual std::optional<std::u16string> ask(std::u16string_view aQuestion, std::u16string_view aDefault) = 0;
};

// This platform's prompt window; throws DesktopUnavailable when the desktop
// cannot be reached.
std::unique_ptr<TitlePrompt> openTitlePrompt();

// A prompt on the terminal, or nullptr when standard input is none.
std::unique_ptr<TitlePrompt> openTerminalTitlePrompt();

// The prompt a user of this run answers: the terminal when standard input is
// one, else this platform's window where it has one (the dialog on Windows);
// nullptr when there is neither.
std::unique_ptr<TitlePrompt> openUsersTitlePrompt();

}  // namespace platform
