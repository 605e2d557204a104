#include "platform/file_system.h"

#include "platform/text_encoding.h"

namespace platform {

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
