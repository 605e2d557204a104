// One regular expression of a rule, compiled once when the rule is read.
// RE2: its time is linear in the text whatever the pattern, and a title is
// written by whoever controls the window, so no backtracking engine will do.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace re2 {
class RE2;
}

namespace unitWindowFinder {

// The named groups of a match: name, and what the group took ("" for a group
// that took part in no match), in the order the groups stand in the pattern.
using TNamedGroups = std::vector<std::pair<std::u16string, std::u16string>>;

// The most one pattern may take, its program and its search caches (RE2's
// own default).
inline constexpr std::int64_t kPatternMemoryLimit = 8 << 20;

class TRegexPattern {
public:
    // Compiles aPattern within aMemoryLimit bytes. Letter case is ignored
    // unless the pattern turns that off ("(?-i)").
    explicit TRegexPattern(std::u16string_view aPattern, std::int64_t aMemoryLimit = kPatternMemoryLimit);
    ~TRegexPattern();
    TRegexPattern(TRegexPattern&&) noexcept;
    TRegexPattern& operator=(TRegexPattern&&) noexcept;

    // Empty when the pattern compiled, else the engine's reason.
    const std::u16string& error() const { return fError; }
    bool ok() const { return fError.empty(); }
    // It did not compile because its program needs more than it was let have.
    bool tooLarge() const { return fTooLarge; }
    // What its compiled program holds, in bytes (0 when it did not compile).
    std::int64_t cost() const { return fCost; }

    // The names of its named groups, in the order they stand in the pattern.
    const std::vector<std::u16string>& groupNames() const { return fGroupNames; }

    // The pattern is found somewhere in aText ("^" and "$" anchor it).
    bool search(std::u16string_view aText) const;
    // The same for a text already in UTF-8.
    bool searchUtf8(std::string_view aText) const;
    // The same, with what each named group took; nullopt when not found.
    std::optional<TNamedGroups> searchGroups(std::u16string_view aText) const;
    // The same for a text already in UTF-8.
    std::optional<TNamedGroups> searchGroupsUtf8(std::string_view aText) const;

private:
    std::unique_ptr<re2::RE2> fRegex;
    std::u16string fError;
    bool fTooLarge = false;
    std::int64_t fCost = 0;
    std::vector<std::u16string> fGroupNames;
    std::vector<int> fGroupIndexes;  // of each name in fGroupNames
};

}  // namespace unitWindowFinder
