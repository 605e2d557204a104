// The records the tool leaves on the windows it renames, and when one
// applies: a window that still reads as the title written has, for every
// rule, the application's title of the record; one whose application has set
// a title of its own since is the application's again.
//
// Whatever writes a title over an application's goes through
// retitleRecorded, which leaves the record first and changes the title
// after: a run that ends anywhere in between (standard output closed, a
// kill) never leaves quelvane's title on a window without the record that
// tells it from the application's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "platform/line_writer.h"
#include "tool/rules/rename_and_report.h"

namespace quelvane {

// The application's own title by aRecord, when the window reads aTitle
// (the title written, or the one it showed before, were the title change
// never made); nullopt when there is no record or it no longer applies.
std::optional<std::u16string> recordedAppTitle(const std::optional<platform::TitleRecord>& aRecord,
                                               std::u16string_view aTitle);

// Gives aWindow aTitle over its application's title anAppTitle, as the
// catalogue shows it ("(untitled)" for none), and writes the outcome as
// setTitleAndReport does. The record goes first; a record for a title then
// not set does no harm, since it names the title the window kept too.
platform::SetTitleResult retitleRecorded(platform::Desktop& aDesktop, platform::WindowHandle aWindow,
                                         const std::u16string& aTitle, std::u16string_view anAppTitle,
                                         const WindowIdentity* anIdentity, platform::LineWriter& anOutput,
                                         const ChangedWindow* aChanged = nullptr);

// The one "** " line a run or a keeper writes before renaming anything when
// the desktop can keep no records at all: the renames go on, but a later
// run cannot tell their titles from the applications'.
void sayIfNoTitleRecords(const platform::Desktop& aDesktop, platform::LineWriter& anOutput);

// The title as the application has it, from a catalogue title: "(untitled)" is none.
std::u16string ownTitleOf(std::u16string_view aCatalogueTitle);

}  // namespace quelvane
