// The locale comparison off Windows: an ICU collator for the user's locale
// that gives the answers CompareStringW with NORM_IGNORECASE gives (measured
// under Wine): letter case is folded first as Windows folds it, then the
// collator compares at TERTIARY strength, so that accents, widths and
// compatibility forms (², ①, fullwidth and halfwidth letters) still count.
//
// Known differences that remain: the order (not the equality) of hiragana,
// katakana and halfwidth katakana; modifier letters and a few compatibility
// forms Windows sorts as their base letters (ʰ, ㎏); characters newer than
// Windows' tables, which it ignores; U+FFFD, which it ignores.
#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/icu/windows_case_folding.h"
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

// Where Windows' tables weigh characters that ICU's root collation ignores,
// or ignores what ICU weighs. The C0 controls, DEL, hyphens and apostrophes
// count only after everything else (Windows' word sort: "co-op" sorts beside
// "coop", after it); the C1 controls and the zero-width space sort as
// spaces, after the space itself.
constexpr std::u16string_view kWindowsTailoring =
    u"&[last tertiary ignorable]"
    u"<<<*\\u0001-\\u0008\\u000E-\\u001F\\u007F<<<''<<<'-'<<<*\\u2010\\u2011\\u2212\\uFE63\\uFF07\\uFF0D"
    u"&' '<\\u200B<*\\u0080-\\u009F";

UCollator* openCollator(const std::string& aLocaleName) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* locale = ucol_open(aLocaleName.c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        locale = ucol_open("", &status);  // the root collation
    }
    if (U_FAILURE(status)) throw std::runtime_error(std::string("cannot create a collator: ") + u_errorName(status));
    int32_t localeRulesLength = 0;
    const UChar* localeRules = ucol_getRules(locale, &localeRulesLength);
    std::u16string rules(localeRules, static_cast<std::size_t>(localeRulesLength));
    ucol_close(locale);

    std::u16string tailoring(kWindowsTailoring.size(), u'\0');
    tailoring.resize(static_cast<std::size_t>(u_unescape(
        std::string(kWindowsTailoring.begin(), kWindowsTailoring.end()).c_str(), tailoring.data(),
        static_cast<int32_t>(tailoring.size()))));
    rules += tailoring;
    UParseError where;
    status = U_ZERO_ERROR;
    UCollator* collator = ucol_openRules(rules.data(), static_cast<int32_t>(rules.size()), UCOL_DEFAULT,
                                         UCOL_TERTIARY, &where, &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot create a collator: ") + u_errorName(status) + " at rule " +
                                 std::to_string(where.offset));
    }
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
    const std::u16string left = icu::foldCaseAsWindows(aLeft);
    const std::u16string right = icu::foldCaseAsWindows(aRight);
    return static_cast<int>(ucol_strcoll(fImpl->collator, left.data(), icuLength(left), right.data(), icuLength(right)));
}

std::string LocaleCollator::sortKey(std::u16string_view aText) const {
    const std::u16string folded = icu::foldCaseAsWindows(aText);
    std::string key(64, '\0');
    for (;;) {
        const int32_t length = ucol_getSortKey(fImpl->collator, folded.data(), icuLength(folded),
                                               reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
        if (length <= 0) throw std::runtime_error("cannot make a sort key");
        if (static_cast<std::size_t>(length) <= key.size()) {
            key.resize(static_cast<std::size_t>(length) - 1);  // without the terminating zero byte
            return key;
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
    const std::u16string folded = icu::foldCaseAsWindows(aText);
    UCharIterator iterator;
    uiter_setString(&iterator, folded.data(), icuLength(folded));
    uint32_t state[2] = {0, 0};
    std::string prefix(aMaxBytes, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucol_nextSortKeyPart(fImpl->collator, &iterator, state, reinterpret_cast<uint8_t*>(prefix.data()),
                             static_cast<int32_t>(prefix.size()), &status);
    prefix.resize(U_SUCCESS(status) && length > 0 ? static_cast<std::size_t>(length) : 0);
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
