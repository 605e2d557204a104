#include "platform/file_system.h"

#include <filesystem>
#include <system_error>

#include "platform/text_encoding.h"

namespace platform {

bool fileExists(std::u16string_view aPath) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(std::filesystem::path(aPath), error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::u16string displayPath(const std::filesystem::path& aPath) {
#ifdef _WIN32
    const std::wstring& wide = aPath.native();
    return std::u16string(wide.begin(), wide.end());
#else
    // Not aPath.u16string(): it throws on bytes that are not UTF-8.
    return fromUtf8(aPath.native());
#endif
}

}  // namespace platform
