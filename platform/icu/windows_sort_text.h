// A text as CompareStringW's sort tables (with NORM_IGNORECASE) see it, made
// ready for an ICU collator to give the same answers.
#pragma once

#include <string>
#include <string_view>

namespace platform::icu {

struct WindowsSortText {
    // The text with every letter Windows folds lowered and the ligatures it
    // sorts as two letters expanded, without the characters of lastLevel: for
    // the collator at TERTIARY strength.
    std::u16string collated;
    // The characters Windows ignores until every other difference is weighed
    // (most C0 and C1 controls, hyphens, apostrophes, the zero-width space),
    // each as its position and code: bytes that break the collator's ties.
    std::string lastLevel;
};

WindowsSortText windowsSortText(std::u16string_view aText);

}  // namespace platform::icu
