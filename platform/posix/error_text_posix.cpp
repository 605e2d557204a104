#include "platform/error_text.h"
#include "platform/text_encoding.h"

namespace platform {

std::u16string errorText(const std::system_error& anError) { return fromUtf8(anError.code().message()); }

}  // namespace platform
