#include "platform/title_prompt.h"

namespace platform {

// The console when standard input is one (it reads and shows UTF-16, so any
// title whatever its code page), else the dialog.
std::unique_ptr<TitlePrompt> openUsersTitlePrompt() {
    if (std::unique_ptr<TitlePrompt> console = openTerminalTitlePrompt()) return console;
    return openTitlePrompt();
}

}  // namespace platform
