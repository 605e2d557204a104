// Wildcard patterns for rule criteria: `*` stands for any run of characters
// (also none), `?` for exactly one character (a whole code point: a surrogate
// pair is one, and so is a lone surrogate). Letters a-z compare without regard
// to case; every other character compares exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace unitWindowFinder {

// A pattern taken apart once, to be matched against many texts.
class TWildcardPattern {
public:
    explicit TWildcardPattern(std::u16string_view aPattern);

    // Whether the whole of aText matches the whole pattern.
    bool matches(std::u16string_view aText) const;

private:
    // A run of the pattern between two stars: its code points (a-z folded,
    // kAnyOne for `?`), and, for a run searched for inside the text, the bit
    // masks of a shift-and search.
    struct Segment {
        std::vector<char32_t> codePoints;
        std::size_t words = 0;                // 64-bit words per mask
        std::vector<char32_t> alphabet;       // sorted distinct code points
        std::vector<std::uint64_t> masks;     // one mask per alphabet entry, then the `?` mask
    };

    static Segment makeSegment(std::vector<char32_t> someCodePoints, bool aSearched);
    static bool matchesAt(const Segment& aSegment, const std::vector<char32_t>& aText, std::size_t aStart);
    static std::size_t find(const Segment& aSegment, const std::vector<char32_t>& aText, std::size_t aFrom,
                            std::size_t anEnd);

    bool fHasStar = false;
    // Without a star, the one segment spans the whole text. With stars, the
    // first is anchored at the start, the last at the end, and the ones in
    // between are searched for, left to right.
    std::vector<Segment> fSegments;
};

// TWildcardPattern(aPattern).matches(aText).
bool wildcardMatches(std::u16string_view aPattern, std::u16string_view aText);

}  // namespace unitWindowFinder
