#include <windows.h>

#include <string>

#include "platform/executable_path.h"
#include "platform/win32/last_error.h"
#include "platform/win32/wide_text.h"

namespace platform {

std::u16string executablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) win32::throwLastError("GetModuleFileNameW");
        if (length < buffer.size()) return win32::fromWide(buffer.data(), length);
        buffer.resize(buffer.size() * 2);  // the path was cut: try a larger buffer
    }
}

bool isPathDelimiter(char16_t aChar) { return aChar == u'\\' || aChar == u'/' || aChar == u':'; }

char16_t pathDelimiter() { return u'\\'; }

}  // namespace platform
