#include "platform/error_text.h"

#include <string_view>

#include "platform/text_encoding.h"

namespace platform {

std::u16string exceptionText(const std::exception& anError) {
    const std::string_view what = anError.what();
    if (const auto* systemError = dynamic_cast<const std::system_error*>(&anError)) {
        // what() is the context given, ": ", and the runtime's words for the code.
        const std::string words = systemError->code().message();
        if (what.ends_with(words)) {
            return fromUtf8(what.substr(0, what.size() - words.size())) + errorText(*systemError);
        }
    }
    return fromUtf8(what);
}

}  // namespace platform
