// What a rule asks of a window: executable, title and class, compared whole
// (exact) or as wildcard patterns. An empty criterion matches every window.
#pragma once

#include <string>
#include <string_view>

#include "window_catalogue/wildcard_match.h"

namespace unitWindowFinder {

enum class TMatchMode {
    exact,     // whole values, a-z without regard to case; `*` and `?` are plain characters
    wildcard,  // `*` any run, `?` one code point, otherwise as exact
};

struct TWindowCriteria {
    std::u16string exeName;
    std::u16string windowTitle;
    std::u16string windowClass;
    TMatchMode mode = TMatchMode::exact;
    bool operator==(const TWindowCriteria&) const = default;

    // No criterion at all.
    bool empty() const;
    bool matches(std::u16string_view anExeName, std::u16string_view aWindowTitle,
                 std::u16string_view aWindowClass) const;
};

// The criteria made ready for matching many windows: each wildcard pattern is
// taken apart once. Keeps a reference to aCriteria, which must outlive it.
class TCriteriaMatcher {
public:
    explicit TCriteriaMatcher(const TWindowCriteria& aCriteria);
    bool matches(std::u16string_view anExeName, std::u16string_view aWindowTitle,
                 std::u16string_view aWindowClass) const;

private:
    bool fieldMatches(const std::u16string& aCriterion, const TWildcardPattern& aPattern,
                      std::u16string_view aField) const;

    const TWindowCriteria& fCriteria;
    TWildcardPattern fExeName;
    TWildcardPattern fWindowTitle;
    TWildcardPattern fWindowClass;
};

}  // namespace unitWindowFinder
