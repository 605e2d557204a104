#include "window_catalogue/window_criteria.h"

#include "window_catalogue/ascii_text.h"

namespace unitWindowFinder {
namespace {

// In exact mode the patterns are never used: take nothing apart.
std::u16string_view patternText(const TWindowCriteria& aCriteria, const std::u16string& aCriterion) {
    return aCriteria.mode == TMatchMode::wildcard ? std::u16string_view(aCriterion) : std::u16string_view();
}

}  // namespace

bool TWindowCriteria::empty() const { return exeName.empty() && windowTitle.empty() && windowClass.empty(); }

bool TWindowCriteria::matches(std::u16string_view anExeName, std::u16string_view aWindowTitle,
                              std::u16string_view aWindowClass) const {
    return TCriteriaMatcher(*this).matches(anExeName, aWindowTitle, aWindowClass);
}

TCriteriaMatcher::TCriteriaMatcher(const TWindowCriteria& aCriteria)
    : fCriteria(aCriteria),
      fExeName(patternText(aCriteria, aCriteria.exeName)),
      fWindowTitle(patternText(aCriteria, aCriteria.windowTitle)),
      fWindowClass(patternText(aCriteria, aCriteria.windowClass)) {}

bool TCriteriaMatcher::matches(std::u16string_view anExeName, std::u16string_view aWindowTitle,
                               std::u16string_view aWindowClass) const {
    return fieldMatches(fCriteria.exeName, fExeName, anExeName) &&
           fieldMatches(fCriteria.windowTitle, fWindowTitle, aWindowTitle) &&
           fieldMatches(fCriteria.windowClass, fWindowClass, aWindowClass);
}

bool TCriteriaMatcher::fieldMatches(const std::u16string& aCriterion, const TWildcardPattern& aPattern,
                                    std::u16string_view aField) const {
    if (aCriterion.empty()) return true;
    return fCriteria.mode == TMatchMode::wildcard ? aPattern.matches(aField) : sameTextAscii(aCriterion, aField);
}

}  // namespace unitWindowFinder
