// What a rule asks of a window: executable, title, class, the X11 instance and
// role, and the command line of its process, compared whole (exact), as
// wildcard patterns, or as regular expressions searched for in the value. An
// empty criterion matches every window. Each criterion has an exclusion too,
// compared the same way: a window is taken when every criterion matches and
// no exclusion does.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "window_catalogue/pattern_budget.h"
#include "window_catalogue/regex_pattern.h"
#include "window_catalogue/wildcard_match.h"
#include "window_catalogue/window_record.h"

namespace unitWindowFinder {

class TCommandLines;

enum class TMatchMode {
    exact,     // whole values, a-z without regard to case; `*` and `?` are plain characters
    wildcard,  // `*` any run, `?` one code point, otherwise as exact
    regex,     // a regular expression found anywhere in the value, letter case ignored
};

// The criteria in the order a rule file names them, with their keys. The
// command line, which may have to be read, comes last.
enum class TCriterion { exeName, windowTitle, windowClass, instanceName, windowRole, commandLine };
inline constexpr std::array<TCriterion, 6> kCriteria{TCriterion::exeName,      TCriterion::windowTitle,
                                                     TCriterion::windowClass,  TCriterion::instanceName,
                                                     TCriterion::windowRole,   TCriterion::commandLine};
std::u16string_view keyOf(TCriterion aCriterion);
// The key of the criterion's exclusion: "not" and its key.
std::u16string exclusionKeyOf(TCriterion aCriterion);

// The regular expressions of criteria in regex mode, compiled once.
struct TCompiledRegexes {
    std::array<std::shared_ptr<const TRegexPattern>, kCriteria.size()> patterns;  // null for an empty criterion
    std::array<std::shared_ptr<const TRegexPattern>, kCriteria.size()> exclusions;  // null for an empty exclusion
};

// Why criteria cannot be matched: which criterion or exclusion, and why.
struct TCriteriaError {
    TCriterion criterion;
    std::u16string reason;
    bool exclusion = false;  // the criterion's exclusion is in error, not the criterion
    bool overBudget = false;  // not compiled: the rule file's patterns took their budget before it
    bool operator==(const TCriteriaError&) const = default;
    // The key in error, as the rule file names it.
    std::u16string key() const;
};

struct TWindowCriteria {
    std::u16string exeName;
    std::u16string windowTitle;
    std::u16string windowClass;
    TMatchMode mode = TMatchMode::exact;
    std::u16string commandLine{};
    // In regex mode, the patterns compile() made; nullptr until then.
    std::shared_ptr<const TCompiledRegexes> regexes{};
    std::u16string instanceName{};  // X11: the instance part of WM_CLASS
    std::u16string windowRole{};    // X11: WM_WINDOW_ROLE
    // What a window must not have, by criterion (notexe, nottitle, ...); empty: no exclusion.
    std::array<std::u16string, kCriteria.size()> exclusions{};

    // The same criteria: the texts and the mode (what is compiled follows them).
    bool operator==(const TWindowCriteria& anOther) const;

    // No criterion at all (exclusions alone take no window: they only keep
    // windows from a rule).
    bool empty() const;
    const std::u16string& text(TCriterion aCriterion) const;
    std::u16string& text(TCriterion aCriterion);
    const std::u16string& exclusion(TCriterion aCriterion) const {
        return exclusions[static_cast<std::size_t>(aCriterion)];
    }
    std::u16string& exclusion(TCriterion aCriterion) { return exclusions[static_cast<std::size_t>(aCriterion)]; }

    // In regex mode, compiles each criterion's and exclusion's pattern once
    // and checks that the named groups can be placeholders: none named as a
    // built-in one, none named in two criteria, none in an exclusion (it
    // never takes part in a match that takes the window). The first
    // criterion in error, or nullopt. With aBudget, each pattern is compiled
    // within what is left of it and charged to it; once a pattern does not
    // fit, neither it nor any later one is compiled, and the criteria match
    // no window.
    std::optional<TCriteriaError> compile(TPatternBudget* aBudget = nullptr);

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
    // The catalogue's record of the window, which keeps its texts in UTF-8
    // for regular expressions once asked; nullptr: they are made each time.
    // Only for texts that are the record's own.
    const TWindowRec* record = nullptr;
    std::u16string_view instanceName{};
    std::u16string_view windowRole{};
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
    bool fieldMatches(TCriterion aCriterion, const TWindowTexts& aWindow) const;
    bool excludes(TCriterion aCriterion, const TWindowTexts& aWindow) const;
    bool fieldFound(const TRegexPattern& aPattern, TCriterion aCriterion, const TWindowTexts& aWindow) const;
    std::u16string_view field(TCriterion aCriterion, const TWindowTexts& aWindow) const;

    const TWindowCriteria& fCriteria;
    std::array<TWildcardPattern, kCriteria.size()> fWildcards;
    std::array<TWildcardPattern, kCriteria.size()> fExcludedWildcards;
    std::shared_ptr<const TCompiledRegexes> fRegexes;
};

// The placeholders every rule's new title has; a named group must not take their names.
inline constexpr std::array<std::u16string_view, 8> kBuiltInPlaceholders{
    u"title", u"exe", u"class", u"n", u"pid", u"cmdline", u"instance", u"role"};

}  // namespace unitWindowFinder
