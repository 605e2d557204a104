#include "platform/file_system.h"

#include <filesystem>
#include <system_error>

namespace platform {

bool fileExists(std::u16string_view aPath) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(std::filesystem::path(aPath), error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace platform
