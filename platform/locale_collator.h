// Locale-aware, case-insensitive comparison of texts in the user's locale:
// CompareStringW on Windows, an ICU collator elsewhere.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class LocaleCollator {
public:
    LocaleCollator();
    ~LocaleCollator();
    LocaleCollator(const LocaleCollator&) = delete;
    LocaleCollator& operator=(const LocaleCollator&) = delete;

    // Negative, zero or positive as aLeft sorts before, equal to or after
    // aRight, ignoring letter case but not accents.
    int compare(std::u16string_view aLeft, std::u16string_view aRight) const;

    // At most aMaxBytes of the text's sort key: where two non-empty prefixes
    // differ, they order the texts as compare does (byte by byte, unsigned);
    // where they are equal, or one is empty, compare decides. Sorting by them first makes most
    // comparisons of many texts plain byte comparisons.
    std::string sortKeyPrefix(std::u16string_view aText, std::size_t aMaxBytes) const;

    // The text's whole sort key: two keys are equal exactly when compare
    // finds the texts equal, and order the texts as compare does (byte by
    // byte, unsigned). Kept, it lets a sorted structure order texts without
    // calling back into the platform.
    std::string sortKey(std::u16string_view aText) const;

    // How long a prefix is worth making: the platform's collation cost per
    // text against the cost of a comparison.
    static const std::size_t kUsefulSortKeyPrefix;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

// The collator for the user's locale, made on first use.
const LocaleCollator& userLocaleCollator();

}  // namespace platform
