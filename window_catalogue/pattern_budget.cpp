#include "window_catalogue/pattern_budget.h"

#include <algorithm>

#include "window_catalogue/regex_pattern.h"

namespace unitWindowFinder {

std::int64_t TPatternBudget::limitForNext() const { return std::min(kPatternMemoryLimit, std::max<std::int64_t>(fLeft, 0)); }

bool TPatternBudget::charge(const std::shared_ptr<const TRegexPattern>& aPattern) {
    if (fCharged.count(aPattern) != 0) return true;
    if (aPattern->cost() > fLeft) return false;
    fLeft -= aPattern->cost();
    fCharged.insert(aPattern);
    return true;
}

}  // namespace unitWindowFinder
