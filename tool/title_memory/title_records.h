// The records the tool leaves on the windows it renames, and when one
// applies: a window that still reads as the title written has, for every
// rule, the application's title of the record; one whose application has set
// a title of its own since is the application's again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.h"

namespace quelvane {

// The application's own title by aRecord, when the window reads aTitle;
// nullopt when there is no record or it no longer applies.
std::optional<std::u16string> recordedAppTitle(const std::optional<platform::TitleRecord>& aRecord,
                                               std::u16string_view aTitle);

// Leaves on aWindow, just renamed to aWritten, the record of its
// application's title anAppTitle, as the catalogue shows it ("(untitled)"
// for none).
void recordRename(platform::Desktop& aDesktop, platform::WindowHandle aWindow, const std::u16string& aWritten,
                  std::u16string_view anAppTitle);

// The title as the application has it, from a catalogue title: "(untitled)" is none.
std::u16string ownTitleOf(std::u16string_view aCatalogueTitle);

}  // namespace quelvane
