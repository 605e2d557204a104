#include <windows.h>

#include <string>

#include "platform/executable_path.h"
#include "platform/win32/last_error.h"

namespace platform {

std::filesystem::path executablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) win32::throwLastError("GetModuleFileNameW");
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(std::move(buffer));
        }
        buffer.resize(buffer.size() * 2);  // the path was cut: try a larger buffer
    }
}

}  // namespace platform
