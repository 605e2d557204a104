// What a rule asks of a window: executable, title, class and the command line
// of its process, compared whole (exact), as wildcard patterns, or as regular
// expressions searched for in the value. An empty criterion matches every
// window.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "window_catalogue/regex_pattern.h"
#include "window_catalogue/wildcard_match.h"

namespace unitWindowFinder {

class TCommandLines;

enum class TMatchMode {
    exact,     // whole values, a-z without regard to case; `*` and `?` are plain characters
    wildcard,  // `*` any run, `?` one code point, otherwise as exact
    regex,     // a regular expression found anywhere in the value, letter case ignored
};

// The criteria in the order a rule file names them, with their keys.
enum class TCriterion { exeName, windowTitle, windowClass, commandLine };
inline constexpr std::array<TCriterion, 4> kCriteria{TCriterion::exeName, TCriterion::windowTitle,
                                                     TCriterion::windowClass, TCriterion::commandLine};
std::u16string_view keyOf(TCriterion aCriterion);

// The regular expressions of criteria in regex mode, compiled once.
struct TCompiledRegexes {
    std::array<std::optional<TRegexPattern>, kCriteria.size()> patterns;  // nullopt for an empty criterion
};

// Why criteria cannot be matched: which criterion, and why.
struct TCriteriaError {
    TCriterion criterion;
    std::u16string reason;
    bool operator==(const TCriteriaError&) const = default;
};

struct TWindowCriteria {
    std::u16string exeName;
    std::u16string windowTitle;
    std::u16string windowClass;
    TMatchMode mode = TMatchMode::exact;
    std::u16string commandLine{};
    // In regex mode, the patterns compile() made; nullptr until then.
    std::shared_ptr<const TCompiledRegexes> regexes{};

    // The same criteria: the texts and the mode (what is compiled follows them).
    bool operator==(const TWindowCriteria& anOther) const;

    // No criterion at all.
    bool empty() const;
    const std::u16string& text(TCriterion aCriterion) const;

    // In regex mode, compiles each criterion's pattern once and checks that
    // the named groups can be placeholders: none named as a built-in one,
    // none named in two criteria. The first criterion in error, or nullopt.
    std::optional<TCriteriaError> compile();

    bool matches(std::u16string_view anExeName, std::u16string_view aWindowTitle,
                 std::u16string_view aWindowClass) const;
};

// A window as criteria see it. Its command line is read only when a
// criterion names it, and only once the other criteria have matched.
struct TWindowTexts {
    std::u16string_view exeName;
    std::u16string_view windowTitle;
    std::u16string_view windowClass;
    platform::ProcessId processId = 0;
    TCommandLines* commandLines = nullptr;  // nullptr: the command line reads as empty
};

// The criteria made ready for matching many windows: each wildcard pattern is
// taken apart once, and regular expressions are compiled unless the criteria
// were compiled already. Keeps a reference to aCriteria, which must outlive it.
class TCriteriaMatcher {
public:
    explicit TCriteriaMatcher(const TWindowCriteria& aCriteria);
    bool matches(const TWindowTexts& aWindow) const;
    bool matches(std::u16string_view anExeName, std::u16string_view aWindowTitle,
                 std::u16string_view aWindowClass) const {
        return matches(TWindowTexts{anExeName, aWindowTitle, aWindowClass});
    }
    // The named groups of every regular expression for a window it matches;
    // nullopt when it does not match. Empty outside regex mode.
    std::optional<TNamedGroups> namedGroups(const TWindowTexts& aWindow) const;

private:
    bool fieldMatches(TCriterion aCriterion, std::u16string_view aField) const;
    std::u16string_view field(TCriterion aCriterion, const TWindowTexts& aWindow) const;

    const TWindowCriteria& fCriteria;
    std::array<TWildcardPattern, kCriteria.size()> fWildcards;
    std::shared_ptr<const TCompiledRegexes> fRegexes;
};

// The placeholders every rule's new title has; a named group must not take their names.
inline constexpr std::array<std::u16string_view, 6> kBuiltInPlaceholders{u"title", u"exe", u"class",
                                                                         u"n",     u"pid", u"cmdline"};

}  // namespace unitWindowFinder
