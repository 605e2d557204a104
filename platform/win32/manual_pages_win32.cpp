#include "platform/manual_pages.h"

#include <system_error>

#include "platform/file_system.h"

namespace platform {

std::optional<std::u16string> manualLine(const std::filesystem::path& anApplicationDirectory) {
    if (anApplicationDirectory.empty()) return std::nullopt;
    const std::filesystem::path manual = anApplicationDirectory / L"README.html";
    std::error_code unreadable;
    if (!std::filesystem::is_regular_file(manual, unreadable)) return std::nullopt;
    return u"More in the manual: " + displayPath(manual);
}

}  // namespace platform
