#pragma once

#include <string>
#include <string_view>

namespace platform {

// True when a file (not a directory) is at aPath; a symbolic link counts when
// its target is such a file.
bool fileExists(std::u16string_view aPath);

}  // namespace platform
