#include "window_catalogue/window_criteria.h"

#include <map>
#include <utility>

#include "window_catalogue/ascii_text.h"
#include "window_catalogue/command_lines.h"

namespace unitWindowFinder {
namespace {

// Enumerator values double as array slots, exeName at 0 through commandLine at 3, so the enum, the
// compiled patterns and the initialiser of fWildcards must keep one order.
std::size_t indexOf(TCriterion aCriterion) { return static_cast<std::size_t>(aCriterion); }

// Only wildcard mode takes its criteria apart as wildcard patterns.
std::u16string_view wildcardText(const TWindowCriteria& aCriteria, TCriterion aCriterion, bool anExclusion) {
    if (aCriteria.mode != TMatchMode::wildcard) return {};
    return anExclusion ? aCriteria.exclusion(aCriterion) : aCriteria.text(aCriterion);
}

template <std::size_t... Index>
std::array<TWildcardPattern, kCriteria.size()> wildcardsOf(const TWindowCriteria& aCriteria, bool anExclusion,
                                                           std::index_sequence<Index...>) {
    return {TWildcardPattern(wildcardText(aCriteria, kCriteria[Index], anExclusion))...};
}

std::array<TWildcardPattern, kCriteria.size()> wildcardsOf(const TWindowCriteria& aCriteria, bool anExclusion) {
    return wildcardsOf(aCriteria, anExclusion, std::make_index_sequence<kCriteria.size()>());
}

// Rules often share a pattern (one from the defaults section; the rules a
// save left as they were): each distinct pattern is compiled once and shared
// while any rule holds it. What no rule holds any more is forgotten once the
// table has grown, so it never holds more than the live patterns and a few.
std::shared_ptr<const TRegexPattern> compiledPattern(const std::u16string& aText,
                                                     std::int64_t aMemoryLimit = kPatternMemoryLimit) {
    thread_local std::map<std::u16string, std::weak_ptr<const TRegexPattern>> known;
    constexpr std::size_t kForgetAbove = 256;
    if (const auto found = known.find(aText); found != known.end()) {
        if (std::shared_ptr<const TRegexPattern> shared = found->second.lock()) return shared;
    }
    if (known.size() >= kForgetAbove) std::erase_if(known, [](const auto& anEntry) { return anEntry.second.expired(); });
    auto pattern = std::make_shared<const TRegexPattern>(aText, aMemoryLimit);
    // Refused for a limit below the usual one, it is not refused for good.
    if (!(pattern->tooLarge() && aMemoryLimit < kPatternMemoryLimit)) known[aText] = pattern;
    return pattern;
}

// aText compiled within what is left of aBudget and charged to it; nullptr
// once the budget is spent or when it did not fit (which spends the rest).
std::shared_ptr<const TRegexPattern> budgetedPattern(const std::u16string& aText, TPatternBudget* aBudget) {
    if (aBudget == nullptr) return compiledPattern(aText);
    if (aBudget->spent()) return nullptr;
    const std::int64_t limit = aBudget->limitForNext();
    std::shared_ptr<const TRegexPattern> pattern = compiledPattern(aText, limit);
    const bool fits = pattern->ok() ? aBudget->charge(pattern) : !(pattern->tooLarge() && limit < kPatternMemoryLimit);
    if (fits) return pattern;
    aBudget->spendAll();
    return nullptr;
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
        case TCriterion::instanceName:
            return u"instance";
        case TCriterion::windowRole:
            return u"role";
        case TCriterion::commandLine:
            return u"cmdline";
    }
    return {};
}

std::u16string exclusionKeyOf(TCriterion aCriterion) { return u"not" + std::u16string(keyOf(aCriterion)); }

std::u16string TCriteriaError::key() const {
    return exclusion ? exclusionKeyOf(criterion) : std::u16string(keyOf(criterion));
}

bool TWindowCriteria::operator==(const TWindowCriteria& anOther) const {
    return exeName == anOther.exeName && windowTitle == anOther.windowTitle && windowClass == anOther.windowClass &&
           commandLine == anOther.commandLine && instanceName == anOther.instanceName &&
           windowRole == anOther.windowRole && exclusions == anOther.exclusions && mode == anOther.mode;
}

bool TWindowCriteria::empty() const {
    for (const TCriterion criterion : kCriteria) {
        if (!text(criterion).empty()) return false;
    }
    return true;
}

const std::u16string& TWindowCriteria::text(TCriterion aCriterion) const {
    return const_cast<TWindowCriteria&>(*this).text(aCriterion);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
}

std::u16string& TWindowCriteria::text(TCriterion aCriterion) {
    switch (aCriterion) {
        case TCriterion::exeName:
            return exeName;
        case TCriterion::windowTitle:
            return windowTitle;
        case TCriterion::windowClass:
            return windowClass;
        case TCriterion::instanceName:
            return instanceName;
        case TCriterion::windowRole:
            return windowRole;
        case TCriterion::commandLine:
            break;
    }
    return commandLine;
}

std::optional<TCriteriaError> TWindowCriteria::compile(TPatternBudget* aBudget) {
    regexes.reset();
    if (mode != TMatchMode::regex) return std::nullopt;
    auto compiled = std::make_shared<TCompiledRegexes>();
    // Past the budget the criteria hold no pattern, and so take no window
    // (an exclusion without one keeps every window out).
    const auto overBudget = [this](TCriterion aCriterion, bool anExclusion) {
        regexes = std::make_shared<TCompiledRegexes>();
        return TCriteriaError{aCriterion, u"", anExclusion, true};
    };
    // Placeholders are named without regard to ASCII letter case, so group
    // names are told apart the same way.
    std::vector<std::pair<std::u16string, TCriterion>> names;
    for (const TCriterion criterion : kCriteria) {
        if (text(criterion).empty()) continue;
        const std::shared_ptr<const TRegexPattern> budgeted = budgetedPattern(text(criterion), aBudget);
        if (!budgeted) return overBudget(criterion, false);
        const TRegexPattern& pattern = *(compiled->patterns[indexOf(criterion)] = budgeted);
        if (!pattern.ok()) return TCriteriaError{criterion, pattern.error()};
        for (const std::u16string& name : pattern.groupNames()) {
            if (isBuiltInPlaceholder(name)) {
                return TCriteriaError{criterion, u"group name '" + name + u"' is a built-in placeholder"};
            }
            for (const auto& [earlier, where] : names) {
                if (sameTextAscii(earlier, name)) {
                    return TCriteriaError{criterion, u"group name '" + name + u"' is already used in '" +
                                                         std::u16string(keyOf(where)) + u"'"};
                }
            }
            names.emplace_back(name, criterion);
        }
    }
    for (const TCriterion criterion : kCriteria) {
        if (exclusion(criterion).empty()) continue;
        const std::shared_ptr<const TRegexPattern> budgeted = budgetedPattern(exclusion(criterion), aBudget);
        if (!budgeted) return overBudget(criterion, true);
        const TRegexPattern& pattern = *(compiled->exclusions[indexOf(criterion)] = budgeted);
        if (!pattern.ok()) return TCriteriaError{criterion, pattern.error(), true};
        if (!pattern.groupNames().empty()) {
            return TCriteriaError{criterion,
                                  u"group name '" + pattern.groupNames().front() +
                                      u"' in an exclusion, which never takes part in a match that takes the window",
                                  true};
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
      fWildcards(wildcardsOf(aCriteria, false)),
      fExcludedWildcards(wildcardsOf(aCriteria, true)),
      fRegexes(aCriteria.regexes) {
    if (aCriteria.mode == TMatchMode::regex && !fRegexes) {
        TWindowCriteria compiled = aCriteria;
        compiled.compile();
        // Criteria in error match nothing: each pattern that compiled is
        // kept, and one that did not finds nothing.
        if (compiled.regexes) {
            fRegexes = compiled.regexes;
        } else {
            auto patterns = std::make_shared<TCompiledRegexes>();
            for (const TCriterion criterion : kCriteria) {
                if (!aCriteria.text(criterion).empty()) {
                    patterns->patterns[indexOf(criterion)] = compiledPattern(aCriteria.text(criterion));
                }
                if (!aCriteria.exclusion(criterion).empty()) {
                    patterns->exclusions[indexOf(criterion)] = compiledPattern(aCriteria.exclusion(criterion));
                }
            }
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
        case TCriterion::instanceName:
            return aWindow.instanceName;
        case TCriterion::windowRole:
            return aWindow.windowRole;
        case TCriterion::commandLine:
            break;
    }
    return aWindow.commandLines ? std::u16string_view(aWindow.commandLines->of(aWindow.processId).text)
                                : std::u16string_view();
}

bool TCriteriaMatcher::matches(const TWindowTexts& aWindow) const {
    // In key order, each criterion then its exclusion: the command line,
    // which may have to be read, comes last, read only for a window all
    // else has let through.
    for (const TCriterion criterion : kCriteria) {
        if (!fCriteria.text(criterion).empty() && !fieldMatches(criterion, aWindow)) return false;
        if (!fCriteria.exclusion(criterion).empty() && excludes(criterion, aWindow)) return false;
    }
    return true;
}

bool TCriteriaMatcher::excludes(TCriterion aCriterion, const TWindowTexts& aWindow) const {
    switch (fCriteria.mode) {
        case TMatchMode::exact:
            return sameTextAscii(fCriteria.exclusion(aCriterion), field(aCriterion, aWindow));
        case TMatchMode::wildcard:
            return fExcludedWildcards[indexOf(aCriterion)].matches(field(aCriterion, aWindow));
        case TMatchMode::regex:
            break;
    }
    // An exclusion that does not compile keeps every window out: the rule
    // is in error, and takes none.
    const std::shared_ptr<const TRegexPattern>& pattern = fRegexes->exclusions[indexOf(aCriterion)];
    return !pattern || !pattern->ok() || fieldFound(*pattern, aCriterion, aWindow);
}

bool TCriteriaMatcher::fieldFound(const TRegexPattern& aPattern, TCriterion aCriterion,
                                  const TWindowTexts& aWindow) const {
    if (aCriterion == TCriterion::commandLine) {
        // Converted once per process: every window of it, and every rule, searches the same text.
        return aPattern.searchUtf8(aWindow.commandLines ? aWindow.commandLines->utf8Of(aWindow.processId)
                                                         : std::string_view());
    }
    if (aWindow.record != nullptr) return aPattern.searchUtf8(aWindow.record->utf8Texts()[indexOf(aCriterion)]);
    return aPattern.search(field(aCriterion, aWindow));
}

bool TCriteriaMatcher::fieldMatches(TCriterion aCriterion, const TWindowTexts& aWindow) const {
    switch (fCriteria.mode) {
        case TMatchMode::exact:
            return sameTextAscii(fCriteria.text(aCriterion), field(aCriterion, aWindow));
        case TMatchMode::wildcard:
            return fWildcards[indexOf(aCriterion)].matches(field(aCriterion, aWindow));
        case TMatchMode::regex:
            break;
    }
    const std::shared_ptr<const TRegexPattern>& pattern = fRegexes->patterns[indexOf(aCriterion)];
    if (!pattern) return false;
    return fieldFound(*pattern, aCriterion, aWindow);
}

std::optional<TNamedGroups> TCriteriaMatcher::namedGroups(const TWindowTexts& aWindow) const {
    if (!matches(aWindow)) return std::nullopt;
    TNamedGroups groups;
    if (fCriteria.mode != TMatchMode::regex) return groups;
    for (const TCriterion criterion : kCriteria) {
        const std::shared_ptr<const TRegexPattern>& pattern = fRegexes->patterns[indexOf(criterion)];
        if (!pattern || pattern->groupNames().empty()) continue;
        std::optional<TNamedGroups> found =
            criterion == TCriterion::commandLine
                ? pattern->searchGroupsUtf8(aWindow.commandLines ? aWindow.commandLines->utf8Of(aWindow.processId)
                                                                 : std::string_view())
                : pattern->searchGroups(field(criterion, aWindow));
        if (!found) return std::nullopt;
        for (auto& group : *found) groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace unitWindowFinder
