#include "platform/file_system.h"

#include "platform/win32/wide_text.h"

namespace platform {

std::u16string displayPath(const std::filesystem::path& aPath) { return win32::fromWide(aPath.native()); }

}  // namespace platform
