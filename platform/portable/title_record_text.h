// A title record as bytes, for a backend that keeps it outside the process
// (an X11 property, a file): a header line, the lengths in bytes of the
// written title and of the previous one, a line each, a line for the icon
// names, then the three titles in UTF-8 (written, previous, the
// application's). A record of the header before icon names were kept (no
// icon names' line) still reads, as one that does not say. Of the written and the
// previous title only what a read keeps is stored: a record is only ever
// compared with a title read. What is read back may have been written by
// anyone: a record that does not parse is no record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.h"

namespace platform {

std::string encodeTitleRecord(const TitleRecord& aRecord);
std::optional<TitleRecord> decodeTitleRecord(std::string_view someBytes);

// The most bytes a record takes: the application's whole title of
// kLongestWholeTitle units and two titles as a read keeps them, 3 bytes a
// unit at most in UTF-8, and the header.
inline constexpr std::size_t kLongestTitleRecord = 3 * (kLongestWholeTitle + 2 * kWindowTextBuffer) + 64;  // header, lengths and icon names

}  // namespace platform
