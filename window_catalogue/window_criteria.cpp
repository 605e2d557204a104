/*
 * Decides whether a window's executable, title, class and command line satisfy a rule's criteria.
 * TWindowCriteria holds the texts, and in regex mode compile() makes patterns from them that
 * copies of the criteria then share. TCriteriaMatcher prepares its patterns once, then walks the
 * criteria in key order: field() fetches the window's text and fieldMatches() compares it as the
 * mode demands. namedGroups() runs that match first, then searches again for the captured text.
 * Call compile() again after changing a text or the mode, because the matcher takes compiled
 * patterns as it finds them.
 */
#include "window_catalogue/window_criteria.h"

#include "window_catalogue/ascii_text.h"
#include "window_catalogue/command_lines.h"

namespace unitWindowFinder {
namespace {

// Enumerator values double as array slots, exeName at 0 through commandLine at 3, so the enum, the
// compiled patterns and the initialiser of fWildcards must keep one order.
std::size_t indexOf(TCriterion aCriterion) { return static_cast<std::size_t>(aCriterion); }

// Only wildcard mode takes its criteria apart as wildcard patterns.
TWildcardPattern wildcardOf(const TWindowCriteria& aCriteria, TCriterion aCriterion) {
    // The matcher holds a pattern in each slot whatever the mode, as TWildcardPattern has no
    // default constructor; fieldMatches() leaves them unread outside wildcard mode.
    return TWildcardPattern(aCriteria.mode == TMatchMode::wildcard ? std::u16string_view(aCriteria.text(aCriterion))
                                                                   : std::u16string_view());
}

bool isBuiltInPlaceholder(std::u16string_view aName) {
    for (const std::u16string_view builtIn : kBuiltInPlaceholders) {
        if (sameTextAscii(aName, builtIn)) return true;
    }
    return false;
}

}  // namespace

std::u16string_view keyOf(TCriterion aCriterion) {
    switch (aCriterion) {
        case TCriterion::exeName:
            return u"exe";
        case TCriterion::windowTitle:
            return u"title";
        case TCriterion::windowClass:
            return u"class";
        case TCriterion::commandLine:
            return u"cmdline";
    }
    return {};
}

bool TWindowCriteria::operator==(const TWindowCriteria& anOther) const {
    // The compiled patterns stay out of the comparison: comparing the pointers would make equal
    // criteria differ merely because each was compiled separately.
    return exeName == anOther.exeName && windowTitle == anOther.windowTitle && windowClass == anOther.windowClass &&
           commandLine == anOther.commandLine && mode == anOther.mode;
}

bool TWindowCriteria::empty() const {
    return exeName.empty() && windowTitle.empty() && windowClass.empty() && commandLine.empty();
}

const std::u16string& TWindowCriteria::text(TCriterion aCriterion) const {
    switch (aCriterion) {
        case TCriterion::exeName:
            return exeName;
        case TCriterion::windowTitle:
            return windowTitle;
        case TCriterion::windowClass:
            return windowClass;
        case TCriterion::commandLine:
            break;
    }
    return commandLine;
}

std::optional<TCriteriaError> TWindowCriteria::compile() {
    // Dropped before anything else, so a failed compile or a change away from regex mode leaves no
    // patterns from earlier texts behind.
    regexes.reset();
    if (mode != TMatchMode::regex) return std::nullopt;
    auto compiled = std::make_shared<TCompiledRegexes>();
    // Placeholders are named without regard to ASCII letter case, so group
    // names are told apart the same way.
    std::vector<std::pair<std::u16string, TCriterion>> names;
    for (const TCriterion criterion : kCriteria) {
        if (text(criterion).empty()) continue;
        TRegexPattern& pattern = compiled->patterns[indexOf(criterion)].emplace(text(criterion));
        if (!pattern.ok()) return TCriteriaError{criterion, pattern.error()};
        for (const std::u16string& name : pattern.groupNames()) {
            if (isBuiltInPlaceholder(name)) {
                return TCriteriaError{criterion, u"group name '" + name + u"' is a built-in placeholder"};
            }
            // The list also holds earlier names from this same pattern, so "Id" and "id" within
            // one title pattern clash, and the message then names title itself.
            for (const auto& [earlier, where] : names) {
                if (sameTextAscii(earlier, name)) {
                    return TCriteriaError{criterion, u"group name '" + name + u"' is already used in '" +
                                                         std::u16string(keyOf(where)) + u"'"};
                }
            }
            names.emplace_back(name, criterion);
        }
    }
    regexes = std::move(compiled);
    return std::nullopt;
}

bool TWindowCriteria::matches(std::u16string_view anExeName, std::u16string_view aWindowTitle,
                              std::u16string_view aWindowClass) const {
    return TCriteriaMatcher(*this).matches(anExeName, aWindowTitle, aWindowClass);
}

TCriteriaMatcher::TCriteriaMatcher(const TWindowCriteria& aCriteria)
    : fCriteria(aCriteria),
      fWildcards{wildcardOf(aCriteria, TCriterion::exeName), wildcardOf(aCriteria, TCriterion::windowTitle),
                 wildcardOf(aCriteria, TCriterion::windowClass), wildcardOf(aCriteria, TCriterion::commandLine)},
      fRegexes(aCriteria.regexes) {
    if (aCriteria.mode == TMatchMode::regex && !fRegexes) {
        // compile() writes to its object and aCriteria is const, so a copy is compiled. The result
        // stays in this matcher; criteria left uncompiled are compiled again for each new matcher.
        TWindowCriteria compiled = aCriteria;
        compiled.compile();
        // Criteria in error match nothing: each pattern that compiled is
        // kept, and one that did not finds nothing.
        if (compiled.regexes) {
            fRegexes = compiled.regexes;
        } else {
            auto patterns = std::make_shared<TCompiledRegexes>();
            for (const TCriterion criterion : kCriteria) {
                if (!aCriteria.text(criterion).empty()) patterns->patterns[indexOf(criterion)].emplace(aCriteria.text(criterion));
            }
            // fieldMatches() and namedGroups() dereference fRegexes without a check, so in regex
            // mode it must be set by the end of this constructor, even after a failed compile.
            fRegexes = std::move(patterns);
        }
    }
}

std::u16string_view TCriteriaMatcher::field(TCriterion aCriterion, const TWindowTexts& aWindow) const {
    switch (aCriterion) {
        case TCriterion::exeName:
            return aWindow.exeName;
        case TCriterion::windowTitle:
            return aWindow.windowTitle;
        case TCriterion::windowClass:
            return aWindow.windowClass;
        case TCriterion::commandLine:
            break;
    }
    return aWindow.commandLines ? std::u16string_view(aWindow.commandLines->of(aWindow.processId).text)
                                : std::u16string_view();
}

bool TCriteriaMatcher::matches(const TWindowTexts& aWindow) const {
    // In key order: the command line, which may have to be read, comes last.
    for (const TCriterion criterion : kCriteria) {
        // Skipping before field() is called keeps a command line from being fetched when no
        // criterion asks for it.
        if (fCriteria.text(criterion).empty()) continue;
        if (!fieldMatches(criterion, field(criterion, aWindow))) return false;
    }
    return true;
}

bool TCriteriaMatcher::fieldMatches(TCriterion aCriterion, std::u16string_view aField) const {
    switch (fCriteria.mode) {
        case TMatchMode::exact:
            return sameTextAscii(fCriteria.text(aCriterion), aField);
        case TMatchMode::wildcard:
            return fWildcards[indexOf(aCriterion)].matches(aField);
        case TMatchMode::regex:
            break;
    }
    const std::optional<TRegexPattern>& pattern = fRegexes->patterns[indexOf(aCriterion)];
    return pattern && pattern->search(aField);
}

std::optional<TNamedGroups> TCriteriaMatcher::namedGroups(const TWindowTexts& aWindow) const {
    // Callers can tell the two results apart: nullopt is no match, an empty list is a match
    // without named groups.
    if (!matches(aWindow)) return std::nullopt;
    TNamedGroups groups;
    if (fCriteria.mode != TMatchMode::regex) return groups;
    for (const TCriterion criterion : kCriteria) {
        const std::optional<TRegexPattern>& pattern = fRegexes->patterns[indexOf(criterion)];
        if (!pattern || pattern->groupNames().empty()) continue;
        std::optional<TNamedGroups> found = pattern->searchGroups(field(criterion, aWindow));
        if (!found) return std::nullopt;
        // Appended in key order, exe before title. Names do not clash in criteria that compile()
        // accepted, so the joined list need not say which criterion a group came from.
        for (auto& group : *found) groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace unitWindowFinder
