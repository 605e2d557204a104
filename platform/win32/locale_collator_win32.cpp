// The locale comparison on Windows: CompareStringW in the user's default
// locale, ignoring case.
#include <windows.h>

#include <algorithm>
#include <limits>

#include "platform/locale_collator.h"
#include "platform/win32/last_error.h"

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
        win32::throwLastError("CompareStringW");
    }
    return result - CSTR_EQUAL;
}

std::string LocaleCollator::sortKeyPrefix(std::u16string_view aText, std::size_t aMaxBytes) const {
    if (aText.empty()) return {};  // LCMapStringW takes no empty text; an empty prefix leaves it to compare
    const int length = static_cast<int>(std::min<std::size_t>(aText.size(), std::numeric_limits<int>::max()));
    const auto* source = reinterpret_cast<const wchar_t*>(aText.data());
    const int needed = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, source, length, nullptr, 0);
    if (needed <= 0) {
        win32::throwLastError("LCMapStringW");
    }
    std::string key(static_cast<std::size_t>(needed), '\0');
    // With LCMAP_SORTKEY the destination holds bytes, whatever its declared type.
    LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, source, length,
                 reinterpret_cast<wchar_t*>(key.data()), needed);
    if (!key.empty() && key.back() == '\0') key.pop_back();
    // LCMapStringW makes the whole key, and its keys begin alike for long
    // stretches: cut it only where asked to stay small.
    if (key.size() > aMaxBytes) key.resize(aMaxBytes);
    return key;
}

std::string LocaleCollator::sortKey(std::u16string_view aText) const {
    return sortKeyPrefix(aText, std::numeric_limits<std::size_t>::max());
}

// LCMapStringW makes the whole key whatever is asked, at about the cost of
// one CompareStringW: keep it all, and comparisons never need CompareStringW.
const std::size_t LocaleCollator::kUsefulSortKeyPrefix = std::numeric_limits<std::size_t>::max();

const LocaleCollator& userLocaleCollator() {
    static const LocaleCollator collator;
    return collator;
}

}  // namespace platform
