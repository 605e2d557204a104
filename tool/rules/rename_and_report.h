// Renaming a window and saying so: the lines of one rule section, the same for
// a plain run's rules and for every title the keeper writes later.
#pragma once

#include <string>

#include "platform/desktop.h"
#include "platform/line_writer.h"

namespace quelvane {

// What a window is known by besides its handle: a closed window's handle can
// name another application's window at once.
struct WindowIdentity {
    std::u16string windowClass;
    platform::ProcessId processId = 0;
    bool operator==(const WindowIdentity&) const = default;
};

// The title %title% in aPattern stands for: aShownTitle, the window's title
// as the catalogue shows it, or, when that fills what a read can hold and so
// may have been cut, the window's whole title, read again: a title is never
// written back cut as if that were all of it.
std::u16string placeholderTitle(platform::Desktop& aDesktop, platform::WindowHandle aWindow,
                                std::u16string_view aPattern, const std::u16string& aShownTitle);

// A window's title change as the log shows it: "[EXE] 'OLD' -> 'NEW'", the
// texts escaped as /LIST shows them.
std::u16string changeLine(std::u16string_view anExeName, std::u16string_view anOldTitle,
                          std::u16string_view aNewTitle);

// The window a keeper's line names: its executable and the title it had
// before the change.
struct ChangedWindow {
    std::u16string_view exeName;
    std::u16string_view oldTitle;
};

// "Last Error 0x" and the code in 8 hexadecimal digits.
std::u16string lastErrorText(std::uint32_t anErrorCode);

// The outcome line of a window that has its new title.
inline constexpr std::u16string_view kSuccessLine = u"-- Success";
// Follows the failure line of a window whose program has more rights.
inline constexpr std::u16string_view kElevatedWindowLine =
    u"-- Its program runs as administrator: only quelvane run as administrator can retitle it";

// "Processing " and the section name: the first line of every section.
std::u16string processingLine(const std::u16string& aSection);

// Gives aWindow aTitle and writes the outcome: "-- Success" or the failure
// line. With anIdentity, a window whose class or owning process is no longer
// that one is gone and left alone. With aChanged, a success names the window
// and the change: "-- Success - [EXE] 'OLD' -> 'NEW'".
platform::SetTitleResult setTitleAndReport(platform::WindowHandle aWindow, const std::u16string& aTitle,
                                           const WindowIdentity* anIdentity, platform::Desktop& aDesktop,
                                           platform::LineWriter& anOutput, const ChangedWindow* aChanged = nullptr);

// Writes the outcome of giving a window aTitle, as setTitleAndReport does,
// and returns it.
platform::SetTitleResult reportSetTitle(const platform::SetTitleResult& aResult, const std::u16string& aTitle,
                                        platform::LineWriter& anOutput, const ChangedWindow* aChanged = nullptr);

// Writes "Processing SECTION", gives aWindow aTitle, and writes the outcome:
// "-- Success" or the failure line, as setTitleAndReport does.
platform::SetTitleResult renameAndReport(const std::u16string& aSection, platform::WindowHandle aWindow,
                                         const std::u16string& aTitle, const WindowIdentity* anIdentity,
                                         platform::Desktop& aDesktop, platform::LineWriter& anOutput,
                                         const ChangedWindow* aChanged = nullptr);

}  // namespace quelvane
