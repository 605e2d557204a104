#pragma once

#include <filesystem>

namespace platform {

// Full path of the running executable as the operating system gives it
// (GetModuleFileNameW, /proc/self/exe), not as argv[0] spelled it: bytes on
// POSIX, UTF-16 on Windows, never passed through a conversion.
// Throws std::system_error, naming where it looked, when it cannot be found.
std::filesystem::path executablePath();

}  // namespace platform
