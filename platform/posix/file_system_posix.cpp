#include "platform/file_system.h"

#include "platform/text_encoding.h"

namespace platform {

// Not aPath.u16string(): it throws on bytes that are not UTF-8.
std::u16string displayPath(const std::filesystem::path& aPath) { return fromUtf8(aPath.native()); }

}  // namespace platform
