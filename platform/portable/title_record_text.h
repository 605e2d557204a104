// A title record as bytes, for a backend that keeps it outside the process
// (an X11 property, a file): a header line, the written title's length in
// bytes, then both titles in UTF-8. What is read back may have been written
// by anyone: a record that does not parse is no record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.h"

namespace platform {

std::string encodeTitleRecord(const TitleRecord& aRecord);
std::optional<TitleRecord> decodeTitleRecord(std::string_view someBytes);

// The most bytes a record takes: two whole titles of kLongestWholeTitle
// units, 3 bytes each at most in UTF-8, and the header.
inline constexpr std::size_t kLongestTitleRecord = 2 * 3 * kLongestWholeTitle + 64;

}  // namespace platform
