// Where the manual is: Debian's package installs a manual page, read with
// man; the Windows archive carries the manual as HTML pages beside the
// programs, README.html first.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The line that ends the help, saying where the manual is for a program in
// anApplicationDirectory (empty when that is not known); nullopt when there
// is none to point at (a Windows build without the pages beside it).
std::optional<std::u16string> manualLine(const std::filesystem::path& anApplicationDirectory);

}  // namespace platform
