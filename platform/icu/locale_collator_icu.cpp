// The locale comparison off Windows: an ICU collator for the user's locale at
// SECONDARY strength, which ignores letter case and keeps accents, as
// CompareStringW with NORM_IGNORECASE does.
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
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

icu::Locale userLocale() {
    std::string name = environmentLocaleName();
    name = name.substr(0, name.find_first_of(".@"));  // drop the codeset and modifier
    // ICU reads C and POSIX as en_US_POSIX, whose collation orders letters by
    // code point and so does not ignore case: use the root collation there.
    if (name.empty() || name == "C" || name == "POSIX") return icu::Locale::getRoot();
    return icu::Locale(name.c_str());
}

}  // namespace

struct LocaleCollator::Impl {
    std::unique_ptr<icu::Collator> collator;
};

LocaleCollator::LocaleCollator() : fImpl(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    fImpl->collator.reset(icu::Collator::createInstance(userLocale(), status));
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        fImpl->collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (U_FAILURE(status) || !fImpl->collator) {
        throw std::runtime_error(std::string("cannot create a collator: ") + u_errorName(status));
    }
    fImpl->collator->setStrength(icu::Collator::SECONDARY);
}

LocaleCollator::~LocaleCollator() = default;

int LocaleCollator::compare(std::u16string_view aLeft, std::u16string_view aRight) const {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        fImpl->collator->compare(aLeft.data(), static_cast<int32_t>(aLeft.size()), aRight.data(),
                                 static_cast<int32_t>(aRight.size()), status);
    return static_cast<int>(result);
}

const LocaleCollator& userLocaleCollator() {
    static const LocaleCollator collator;
    return collator;
}

}  // namespace platform
