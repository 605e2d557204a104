// Locale-aware, case-insensitive comparison of texts in the user's locale:
// CompareStringW on Windows, an ICU collator elsewhere.
#pragma once

#include <memory>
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

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

// The collator for the user's locale, made on first use.
const LocaleCollator& userLocaleCollator();

}  // namespace platform
