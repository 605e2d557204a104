// The digits that spell a byte in names the keeper makes (its lock file, its
// socket): one table for both.
#pragma once

namespace platform::posix {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace platform::posix
