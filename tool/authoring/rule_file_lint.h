// What is wrong in a rule file's lines: the reader, as the profile service
// does, passes over a mistyped key, a broken header or a repeated section
// without a word, so a run cannot say so. This reads the lines themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvane {

// The lint keeps the first this many problem lines and counts the rest: a
// file of millions of faulty lines must not cost a line each.
inline constexpr std::size_t kLintLinesKept = 1000;

struct RuleFileLint {
    // Lines that belong to no section: before the first header, or under a
    // header without a name. Each a "** " line.
    std::vector<std::u16string> fileProblems;
    struct Section {
        // Its name as the reader takes it, folded and hashed (sectionKey):
        // enough to pair it with the reader's section, at a word a section.
        std::uint64_t nameKey = 0;
        // A later section of a name used before: a run reads the first
        // one's keys for it.
        bool repeat = false;
        // Where its kept problem lines start in sectionProblems; they run
        // up to the next section's.
        std::uint32_t firstProblem = 0;
    };
    // Every section header with a name, in file order, repeats included: the
    // sections a run processes.
    std::vector<Section> sections;
    // The kept problem lines of the sections, section after section, each a "** " line.
    std::vector<std::u16string> sectionProblems;
    // Problems past kLintLinesKept: counted, not kept.
    std::size_t untold = 0;

    // The kept problem lines of sections[anIndex].
    std::span<const std::u16string> problemsOf(std::size_t anIndex) const;
    // Every problem, kept or not.
    std::size_t problemCount() const;
    // The "** " line that says how many problems were not kept; empty when none.
    std::u16string untoldLine() const;
};

// A section name as RuleFileLint::Section::nameKey holds it: the letters a-z
// in one case, as the reader compares names, then hashed.
std::uint64_t sectionKey(std::u16string_view aName);

// The problems of the rule file text aText, decoded.
RuleFileLint lintRuleFileText(std::u16string_view aText);

// How a reader takes a rule file's bytes.
struct RuleFileDecoding {
    std::u16string (*decode)(std::string_view someBytes);
    // The code page a file without a byte-order mark is read in, when that
    // is not UTF-8.
    std::optional<unsigned> codePage;
};

// How this platform's reader takes them (see platform::decodeIniFileBytes).
RuleFileDecoding readersDecoding();

// The same of the file's bytes, decoded as aDecoding says; and, when a file
// without a byte-order mark is read in a code page, a file problem for text
// that is UTF-8 beyond ASCII (what an editor saves as "UTF-8"): the run
// would read other characters than the ones written.
RuleFileLint lintRuleFile(std::string_view someBytes, const RuleFileDecoding& aDecoding = readersDecoding());

// The rule key that aKey most likely means, when one is near enough (one
// edit for a short key, two for a longer one; a swap of two neighbours is
// one edit): "titel" and "setitle" mean "title" and "settitle".
std::optional<std::u16string_view> likelyRuleKey(std::u16string_view aKey);

}  // namespace quelvane
