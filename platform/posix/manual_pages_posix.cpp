#include "platform/manual_pages.h"

namespace platform {

std::optional<std::u16string> manualLine(const std::filesystem::path&) {
    return u"More in the manual page: man quelvane";
}

}  // namespace platform
