#pragma once

#include <filesystem>
#include <string>

namespace platform {

// aPath as a user reads it. Files are opened by the path itself; this is only
// for what is shown. Exact on Windows; on POSIX the bytes read as UTF-8, with
// U+FFFD for what is not.
std::u16string displayPath(const std::filesystem::path& aPath);

}  // namespace platform
