// The locale comparison on Windows: CompareStringW in the user's default
// locale, ignoring case.
#include <windows.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "platform/locale_collator.h"

namespace platform {

struct LocaleCollator::Impl {};

LocaleCollator::LocaleCollator() = default;
LocaleCollator::~LocaleCollator() = default;

int LocaleCollator::compare(std::u16string_view aLeft, std::u16string_view aRight) const {
    constexpr std::size_t kMaxLength = static_cast<std::size_t>(std::numeric_limits<int>::max());
    const int result = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE,
                                      reinterpret_cast<const wchar_t*>(aLeft.data()),
                                      static_cast<int>(std::min(aLeft.size(), kMaxLength)),
                                      reinterpret_cast<const wchar_t*>(aRight.data()),
                                      static_cast<int>(std::min(aRight.size(), kMaxLength)));
    if (result == 0) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CompareStringW");
    }
    return result - CSTR_EQUAL;
}

const LocaleCollator& userLocaleCollator() {
    static const LocaleCollator collator;
    return collator;
}

}  // namespace platform
