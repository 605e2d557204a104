#include <windows.h>

#include "platform/error_text.h"
#include "platform/text_encoding.h"
#include "platform/win32/wide_text.h"

namespace platform {

std::u16string errorText(const std::system_error& anError) {
    if (anError.code().category() != std::system_category()) return fromUtf8(anError.code().message());
    wchar_t buffer[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(anError.code().value()), 0, buffer, 512, nullptr);
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' ')) {
        --length;
    }
    if (length == 0) return u"error " + fromUtf8(std::to_string(anError.code().value()));
    return win32::fromWide(buffer, length);
}

}  // namespace platform
