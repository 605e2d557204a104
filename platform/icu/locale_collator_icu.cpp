// The locale comparison off Windows: an ICU collator for the user's locale at
// SECONDARY strength, which ignores letter case and keeps accents, as
// CompareStringW with NORM_IGNORECASE does.
#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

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

}  // namespace

struct LocaleCollator::Impl {
    UCollator* collator = nullptr;
    ~Impl() {
        if (collator != nullptr) ucol_close(collator);
    }
};

LocaleCollator::LocaleCollator() : fImpl(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    fImpl->collator = ucol_open(icuLocaleName().c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        fImpl->collator = ucol_open("", &status);  // the root collation
    }
    if (U_FAILURE(status) || fImpl->collator == nullptr) {
        throw std::runtime_error(std::string("cannot create a collator: ") + u_errorName(status));
    }
    ucol_setStrength(fImpl->collator, UCOL_SECONDARY);
}

LocaleCollator::~LocaleCollator() = default;

int LocaleCollator::compare(std::u16string_view aLeft, std::u16string_view aRight) const {
    return static_cast<int>(ucol_strcoll(fImpl->collator, aLeft.data(), static_cast<int32_t>(aLeft.size()),
                                         aRight.data(), static_cast<int32_t>(aRight.size())));
}

std::string LocaleCollator::sortKeyPrefix(std::u16string_view aText, std::size_t aMaxBytes) const {
    // Only as much of the text is collated as the first aMaxBytes need.
    UCharIterator iterator;
    uiter_setString(&iterator, aText.data(), static_cast<int32_t>(aText.size()));
    uint32_t state[2] = {0, 0};
    std::string prefix(aMaxBytes, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucol_nextSortKeyPart(fImpl->collator, &iterator, state,
                                                reinterpret_cast<uint8_t*>(prefix.data()),
                                                static_cast<int32_t>(aMaxBytes), &status);
    prefix.resize(U_SUCCESS(status) && length > 0 ? static_cast<std::size_t>(length) : 0);
    return prefix;
}

std::string LocaleCollator::sortKey(std::u16string_view aText) const {
    const auto* source = aText.data();
    const auto length = static_cast<int32_t>(aText.size());
    std::string key(64, '\0');
    for (;;) {
        const int32_t needed = ucol_getSortKey(fImpl->collator, source, length, reinterpret_cast<uint8_t*>(key.data()),
                                               static_cast<int32_t>(key.size()));
        if (needed <= 0) throw std::runtime_error("cannot make a sort key");
        if (static_cast<std::size_t>(needed) <= key.size()) {
            key.resize(static_cast<std::size_t>(needed) - 1);  // without the terminating zero
            return key;
        }
        key.resize(static_cast<std::size_t>(needed));
    }
}

// ICU makes prefixes incrementally: 48 bytes cover the first 24 or so
// characters, past the executable name into most titles.
const std::size_t LocaleCollator::kUsefulSortKeyPrefix = 48;

const LocaleCollator& userLocaleCollator() {
    static const LocaleCollator collator;
    return collator;
}

}  // namespace platform
