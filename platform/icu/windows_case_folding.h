// Letter case as CompareStringW's NORM_IGNORECASE sees it, for the ICU
// collator to compare texts the way the Windows build does.
#pragma once

#include <string>
#include <string_view>

namespace platform::icu {

// aText with every letter that Windows' sort tables fold to lower case
// lowered, and the ligatures they sort as letter pairs expanded. Characters
// Windows keeps apart from their ICU case folding (the micro sign, long s,
// supplementary letters, case pairs newer than its tables) stay as they are.
std::u16string foldCaseAsWindows(std::u16string_view aText);

}  // namespace platform::icu
