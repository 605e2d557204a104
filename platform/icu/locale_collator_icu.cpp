// The locale comparison off Windows: an ICU collator for the user's locale
// that gives the answers CompareStringW with NORM_IGNORECASE gives (measured
// under Wine). Letter case is folded first as Windows folds it, then the
// collator compares at TERTIARY strength, so that accents, widths and
// compatibility forms (², ①, fullwidth and halfwidth letters) still count;
// the characters Windows weighs last break its ties.
//
// Known differences that remain: the order (not the equality) of hiragana,
// katakana and halfwidth katakana, of µ and μ, and of the C1 controls and the
// zero-width space against letters; modifier letters and a few compatibility
// forms Windows sorts as their base letters (ʰ, ㎏); characters newer than
// Windows' tables, and U+FFFD, which Windows ignores.
#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/icu/windows_sort_text.h"
#include "platform/locale_collator.h"

namespace platform {
namespace {

// The user's locale from the environment, as setlocale would choose it.
std::string environmentLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

std::string icuLocaleName() {
    std::string name = environmentLocaleName();
    const std::size_t codeset = name.find_first_of(".@");
    if (codeset != std::string::npos) name.resize(codeset);  // drop the codeset and modifier
    // ICU reads C and POSIX as en_US_POSIX, whose collation orders letters by
    // code point and so does not ignore case: use the root collation there.
    if (name == "C" || name == "POSIX") return "";
    return name;
}

UCollator* openCollator(const std::string& aLocaleName) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(aLocaleName.c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator = ucol_open("", &status);  // the root collation
    }
    if (U_FAILURE(status) || collator == nullptr) {
        throw std::runtime_error(std::string("cannot create a collator: ") + u_errorName(status));
    }
    ucol_setStrength(collator, UCOL_TERTIARY);
    return collator;
}

int32_t icuLength(std::u16string_view aText) {
    return static_cast<int32_t>(std::min<std::size_t>(aText.size(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

struct LocaleCollator::Impl {
    UCollator* collator = nullptr;
    ~Impl() {
        if (collator != nullptr) ucol_close(collator);
    }
};

LocaleCollator::LocaleCollator() : fImpl(std::make_unique<Impl>()) { fImpl->collator = openCollator(icuLocaleName()); }

LocaleCollator::~LocaleCollator() = default;

int LocaleCollator::compare(std::u16string_view aLeft, std::u16string_view aRight) const {
    const icu::WindowsSortText left = icu::windowsSortText(aLeft);
    const icu::WindowsSortText right = icu::windowsSortText(aRight);
    const UCollationResult byCollator = ucol_strcoll(fImpl->collator, left.collated.data(), icuLength(left.collated),
                                                     right.collated.data(), icuLength(right.collated));
    if (byCollator != UCOL_EQUAL) return static_cast<int>(byCollator);
    return left.lastLevel.compare(right.lastLevel);
}

// ICU's key of the collated text, then a zero byte (which ICU's keys never
// hold, so that a key ends before any longer one it begins), then the
// last-weighed characters: ordered and equal as compare says.
std::string LocaleCollator::sortKey(std::u16string_view aText) const {
    const icu::WindowsSortText sortText = icu::windowsSortText(aText);
    std::string key(64, '\0');
    for (;;) {
        const int32_t length =
            ucol_getSortKey(fImpl->collator, sortText.collated.data(), icuLength(sortText.collated),
                            reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
        if (length <= 0) throw std::runtime_error("cannot make a sort key");
        if (static_cast<std::size_t>(length) <= key.size()) {
            key.resize(static_cast<std::size_t>(length));  // the terminating zero byte is the separator
            return key + sortText.lastLevel;
        }
        key.resize(static_cast<std::size_t>(length));
    }
}

std::string LocaleCollator::sortKeyPrefix(std::u16string_view aText, std::size_t aMaxBytes) const {
    if (aMaxBytes > kUsefulSortKeyPrefix) {
        std::string key = sortKey(aText);
        if (key.size() > aMaxBytes) key.resize(aMaxBytes);
        return key;
    }
    // Only as much of the text is collated as the first aMaxBytes need; the
    // bytes are those of sortKey.
    const icu::WindowsSortText sortText = icu::windowsSortText(aText);
    UCharIterator iterator;
    uiter_setString(&iterator, sortText.collated.data(), icuLength(sortText.collated));
    uint32_t state[2] = {0, 0};
    std::string prefix(aMaxBytes, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucol_nextSortKeyPart(fImpl->collator, &iterator, state, reinterpret_cast<uint8_t*>(prefix.data()),
                             static_cast<int32_t>(prefix.size()), &status);
    if (U_FAILURE(status) || length < 0) throw std::runtime_error("cannot make a sort key");
    prefix.resize(static_cast<std::size_t>(length));
    if (prefix.size() < aMaxBytes) {
        // ICU's part of the key ended: the rest is sortKey's.
        prefix += '\0';
        prefix += sortText.lastLevel;
        if (prefix.size() > aMaxBytes) prefix.resize(aMaxBytes);
    }
    return prefix;
}

// ICU makes prefixes incrementally: 48 bytes cover the first 24 or so
// characters, past the executable name into most titles.
const std::size_t LocaleCollator::kUsefulSortKeyPrefix = 48;

const LocaleCollator& userLocaleCollator() {
    static const LocaleCollator collator;
    return collator;
}

}  // namespace platform
