// The locale comparison on Windows: CompareStringW in the user's default
// locale, ignoring case; sort keys from LCMapStringW with the same flags.
#include <windows.h>

#include <algorithm>
#include <limits>

#include "platform/locale_collator.h"
#include "platform/win32/last_error.h"

namespace platform {
namespace {

constexpr DWORD kFlags = NORM_IGNORECASE;

int win32Length(std::u16string_view aText) {
    return static_cast<int>(std::min<std::size_t>(aText.size(), std::numeric_limits<int>::max()));
}

}  // namespace

struct LocaleCollator::Impl {};

LocaleCollator::LocaleCollator() = default;
LocaleCollator::~LocaleCollator() = default;

int LocaleCollator::compare(std::u16string_view aLeft, std::u16string_view aRight) const {
    const int result = CompareStringW(LOCALE_USER_DEFAULT, kFlags, reinterpret_cast<const wchar_t*>(aLeft.data()),
                                      win32Length(aLeft), reinterpret_cast<const wchar_t*>(aRight.data()),
                                      win32Length(aRight));
    if (result == 0) {
        win32::throwLastError("CompareStringW");
    }
    return result - CSTR_EQUAL;
}

std::string LocaleCollator::sortKey(std::u16string_view aText) const {
    // LCMapStringW takes no text of length 0, but takes an empty
    // zero-terminated one: the key of the empty text.
    const auto* source = aText.empty() ? L"" : reinterpret_cast<const wchar_t*>(aText.data());
    const int length = aText.empty() ? -1 : win32Length(aText);
    const int needed = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | kFlags, source, length, nullptr, 0);
    if (needed <= 0) {
        win32::throwLastError("LCMapStringW");
    }
    std::string key(static_cast<std::size_t>(needed), '\0');
    // With LCMAP_SORTKEY the destination holds bytes, whatever its declared type.
    LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | kFlags, source, length, reinterpret_cast<wchar_t*>(key.data()),
                 needed);
    if (!key.empty() && key.back() == '\0') key.pop_back();
    return key;
}

std::string LocaleCollator::sortKeyPrefix(std::u16string_view aText, std::size_t aMaxBytes) const {
    // LCMapStringW makes the whole key, and its keys begin alike for long
    // stretches: cut it only where asked to stay small.
    std::string key = sortKey(aText);
    if (key.size() > aMaxBytes) key.resize(aMaxBytes);
    return key;
}

// LCMapStringW makes the whole key whatever is asked, at about the cost of
// one CompareStringW: keep it all, and comparisons never need CompareStringW.
const std::size_t LocaleCollator::kUsefulSortKeyPrefix = std::numeric_limits<std::size_t>::max();

const LocaleCollator& userLocaleCollator() {
    static const LocaleCollator collator;
    return collator;
}

}  // namespace platform
