// What is wrong in a rule file's lines: the reader, as the profile service
// does, passes over a mistyped key, a broken header or a repeated section
// without a word, so a run cannot say so. This reads the lines themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvane {

struct RuleFileLint {
    // Lines that belong to no section: before the first header, or under a
    // header without a name. Each a "** " line.
    std::vector<std::u16string> fileProblems;
    struct Section {
        std::u16string name;  // as the reader takes it
        // A later section of a name used before: a run reads the first
        // one's keys for it.
        bool repeat = false;
        std::vector<std::u16string> problems;  // each a "** " line
    };
    // Every section header with a name, in file order, repeats included: the
    // sections a run processes.
    std::vector<Section> sections;

    std::size_t problemCount() const;
};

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
