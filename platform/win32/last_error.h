// Win32 failures as std::system_error: one place that turns an error code,
// or the calling thread's last error, into the exception.
#pragma once

#include <windows.h>

#include <string>
#include <system_error>

namespace platform::win32 {

[[noreturn]] inline void throwWindowsError(DWORD anError, const std::string& aWhat) {
    throw std::system_error(static_cast<int>(anError), std::system_category(), aWhat);
}

// Call right after the failed function, before anything can change the last error.
[[noreturn]] inline void throwLastError(const std::string& aWhat) { throwWindowsError(GetLastError(), aWhat); }

}  // namespace platform::win32
