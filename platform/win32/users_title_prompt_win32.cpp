#include "platform/title_prompt.h"

namespace platform {

// The dialog, whether or not the run has a console: it shows the title whole,
// in any script, which a console's code page may not.
std::unique_ptr<TitlePrompt> openUsersTitlePrompt() { return openTitlePrompt(); }

}  // namespace platform
