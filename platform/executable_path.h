#pragma once

#include <string>

namespace platform {

// Full path of the running executable as the operating system knows it
// (GetModuleFileNameW, /proc/self/exe), not as argv[0] spelled it.
// Throws std::system_error when it cannot be found.
std::u16string executablePath();

// Path delimiters of this platform's file names.
bool isPathDelimiter(char16_t aChar);

// The delimiter this platform puts between a directory and a file name.
char16_t pathDelimiter();

}  // namespace platform
