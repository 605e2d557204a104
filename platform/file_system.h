#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// True when a file (not a directory) is at aPath; a symbolic link counts when
// its target is such a file.
bool fileExists(std::u16string_view aPath);

// aPath as a user reads it. Files are opened by the path itself; this is only
// for what is shown. Exact on Windows; on POSIX the bytes read as UTF-8, with
// U+FFFD for what is not.
std::u16string displayPath(const std::filesystem::path& aPath);

}  // namespace platform
